#pragma once
// ui::Button: a label with hot, pushed and disabled looks (state pictures and colours) that raises a click when
// the user releases the pointer over it. Text is centred by default; a button without text is as large as its
// normal picture.

#include <map>

#include "kit/ui/label.h"

namespace ui {

class Button : public Label {
 public:
  Button();
  std::wstring GetType() const override { return L"Button"; }
  void SetAttribute(const std::wstring& name, const std::wstring& value) override;

  // The picture descriptor of a state ("normal", "hot", "pushed", "disabled", "selectednormal"…); empty if none.
  std::wstring GetStateImage(const std::wstring& state) const;
  void SetStateImage(const std::wstring& state, const std::wstring& descriptor);

  UiSize EstimateSize(UiSize available) override;
  void Activate() override;
  bool IsInteractive() const override { return true; }

 protected:
  // The state whose picture and colours apply now, most specific first ("hot" falls back to "normal").
  virtual std::wstring CurrentState() const;
  Color CurrentTextColor() const override;
  void PaintStatusImage(IRenderContext* context) override;
  bool ApplyStateAttribute(const std::wstring& name, const std::wstring& value);

 private:
  std::map<std::wstring, std::wstring> images_;
  std::map<std::wstring, Color> fill_colors_;
};

}  // namespace ui
