/*
 * Lets tests answer message boxes and file pickers in place of real dialogs. Every request is
 * logged with its owner in one process-wide record guarded by a single mutex. Installing a
 * responder replaces the previous one and clears its log. The Answer functions return nothing when
 * no responder is set.
 */
#include "kit/comp/dialog_responders.h"

#include <mutex>

namespace kit {
namespace {

struct Responders {
  std::mutex lock;
  test::MessageBoxResponder message_box;
  test::PickerResponder picker;
  std::vector<test::DialogCall> message_box_calls;
  std::vector<test::DialogCall> picker_calls;
};

// A function-local static, built once on first use even if threads race to reach it.
Responders& State() {
  static Responders state;
  return state;
}

}  // namespace

namespace test {

void SetMessageBoxResponder(MessageBoxResponder responder) {
  std::lock_guard guard(State().lock);
  State().message_box = std::move(responder);
  State().message_box_calls.clear();
}

void SetPickerResponder(PickerResponder responder) {
  std::lock_guard guard(State().lock);
  State().picker = std::move(responder);
  State().picker_calls.clear();
}

std::vector<DialogCall> MessageBoxCalls() {
  std::lock_guard guard(State().lock);
  return State().message_box_calls;
}

std::vector<DialogCall> PickerCalls() {
  std::lock_guard guard(State().lock);
  return State().picker_calls;
}

}  // namespace test

namespace detail {

std::optional<int> AnswerMessageBox(HWND owner, const std::wstring& text, const std::wstring& caption, UINT flags) {
  test::MessageBoxResponder responder;
  {
    std::lock_guard guard(State().lock);
    State().message_box_calls.push_back({text, caption, flags, owner});
    responder = State().message_box;
  }
  // Called outside the lock: a responder may itself post, send or open another box.
  if (!responder) return std::nullopt;
  return responder(text, caption, flags);
}

std::optional<std::optional<std::wstring>> AnswerPicker(HWND owner, test::PickerKind kind, const std::wstring& title,
                                                        const std::wstring& pattern) {
  test::PickerResponder responder;
  {
    std::lock_guard guard(State().lock);
    // The picker kind is stored in the call's flags field.
    State().picker_calls.push_back({title, pattern, static_cast<UINT>(kind), owner});
    responder = State().picker;
  }
  if (!responder) return std::nullopt;
  // The outer optional is empty only when there is no responder; the inner one is the responder's
  // own answer.
  return responder(kind, title, pattern);
}

}  // namespace detail
}  // namespace kit
