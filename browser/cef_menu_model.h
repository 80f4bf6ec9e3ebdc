#pragma once
// The items of a context menu about to be shown. A handler that clears it stops the menu from showing.

#include <string>
#include <vector>

class CefMenuModel {
 public:
  explicit CefMenuModel(std::vector<std::string> labels) : labels_(std::move(labels)) {}

  size_t GetCount() const { return labels_.size(); }
  bool Clear() {
    labels_.clear();
    return true;
  }

 private:
  std::vector<std::string> labels_;
};
