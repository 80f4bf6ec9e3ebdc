#pragma once
// ui::Label: one line of text by default, sized to its text (auto × auto), aligned "left vcenter". Setting the
// text raises no event; it repaints the label's place, and lays out again only what its new size moves (nothing
// when the size stays). A label's estimate of one line does not depend on the room it is given (subclasses keep
// it so).

#include "kit/ui/control.h"
#include "kit/ui/text_attributes.h"

namespace ui {

class Label : public Control {
 public:
  Label();
  std::wstring GetType() const override { return L"Label"; }
  void SetAttribute(const std::wstring& name, const std::wstring& value) override;

  const std::wstring& GetText() const { return text_.GetText(); }
  void SetText(std::wstring text);
  void SetTextPadding(const UiMargin& padding, bool need_dpi_scale = true);
  // A colour text ("#AARRGGBB" or a global.xml name) for the normal state.
  void SetTextColor(const std::wstring& colour);

  UiSize EstimateSize(UiSize available) override;

 protected:
  explicit Label(std::uint32_t default_align);
  TextAttributes& Text() { return text_; }
  const TextAttributes& Text() const { return text_; }
  virtual Color CurrentTextColor() const;
  void PaintText(IRenderContext* context) override;

 private:
  TextAttributes text_;
};

}  // namespace ui
