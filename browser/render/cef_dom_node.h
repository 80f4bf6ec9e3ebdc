#pragma once
// The focused element of a frame, as far as the runtime reports it.

class CefDOMNode {
 public:
  explicit CefDOMNode(bool editable) : editable_(editable) {}
  bool IsEditable() const { return editable_; }

 private:
  bool editable_;
};
