#pragma once
// A kit form for tests, built from a skin file of the test's own skin archive.

#include <string>
#include <utility>

#include "kit/windows/window_impl_base.h"

namespace ui {

// A form built from the test's skin file "cef/<file>".
class TestSkinForm : public WindowImplBase {
 public:
  TestSkinForm(std::wstring class_name, std::wstring file)
      : class_name_(std::move(class_name)), file_(std::move(file)) {}

 protected:
  std::wstring GetWindowClassName() const override { return class_name_; }
  std::wstring GetSkinFolder() override { return L"cef"; }
  std::wstring GetSkinFile() override { return file_; }

 private:
  std::wstring class_name_;
  std::wstring file_;
};

}  // namespace ui
