#pragma once
// Answers for message boxes and pickers while a test drives the program: with a responder set, no dialog is shown
// and the responder's answer is returned. Every call is recorded either way, so tests can check what was asked.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "kit/win_defs.h"

namespace kit::test {

using MessageBoxResponder = std::function<int(const std::wstring& text, const std::wstring& caption, UINT flags)>;

enum class PickerKind { kFolder, kOpenFile };
// For a folder: `title`; for a file: the filter's name and pattern.
using PickerResponder = std::function<std::optional<std::wstring>(PickerKind kind, const std::wstring& title,
                                                                  const std::wstring& pattern)>;

struct DialogCall {
  std::wstring text;     // message text, picker title or filter name
  std::wstring caption;  // caption or file pattern
  UINT flags = 0;
  HWND owner = nullptr;
};

// Null removes the responder (real dialogs again) and forgets the recorded calls.
void SetMessageBoxResponder(MessageBoxResponder responder);
void SetPickerResponder(PickerResponder responder);
std::vector<DialogCall> MessageBoxCalls();
std::vector<DialogCall> PickerCalls();

}  // namespace kit::test

namespace kit::detail {
// For the dialogs themselves: record the call and ask the responder, if any.
std::optional<int> AnswerMessageBox(HWND owner, const std::wstring& text, const std::wstring& caption, UINT flags);
std::optional<std::optional<std::wstring>> AnswerPicker(HWND owner, test::PickerKind kind, const std::wstring& title,
                                                        const std::wstring& pattern);
}  // namespace kit::detail
