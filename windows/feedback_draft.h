#pragma once
// What the feedback window's form holds before it is sent: the problem category the user picked, the texts typed,
// the checks the form makes before sending, and the two texts that go to the client service.
//
// The categories are fixed by the service (type ids 1, 2, 3, 4, 6 and 7; there is no 5). Lengths are counted in
// UTF-16 units, as the rich edits count them (a line break counts 2). A draft that passes the checks may still be
// too long for one request once it is in the ANSI code page: FitsOneRequest tells, before anything is sent.

#include <string>

namespace windows {

enum class FeedbackPrompt {
  kMissingSoftware,
  kDownloadInstall,
  kSuggestion,  // ends with the customer-service QQ number
  kOther,
  kUpdateUninstall,
};

struct FeedbackCategory {
  const wchar_t* option;  // the option's name in the form's skin
  int typeId;
  const wchar_t* label;
  FeedbackPrompt prompt;
  bool asksSoftwareName;  // shows the software-name row
};

// The category of an option of the form; null for any other name.
const FeedbackCategory* FindFeedbackCategory(const std::wstring& optionName);
// The prompt the description edit shows for the category.
std::wstring FeedbackPromptText(FeedbackPrompt prompt, const std::wstring& customerServiceQq);
// What the description edit shows before a category is picked.
std::wstring DefaultFeedbackPrompt();

struct FeedbackDraft {
  int typeId = 0;  // 0 until a category is picked
  std::wstring categoryLabel;
  std::wstring softwareName;  // asked for type 2 only
  std::wstring description;
  std::wstring contactKind;  // "QQ", "电话" or "微信"
  std::wstring contact;
};

inline constexpr int kMaxSoftwareNameUnits = 100;
inline constexpr int kMaxDescriptionUnits = 500;
inline constexpr int kMaxContactUnits = 100;

// A text field of the form and what it takes. A field takes twice what a submit accepts: a text a little too long
// stays whole in it, to be shortened there after the submit refused it; what goes beyond is left out as it is typed
// or pasted, and the form says so at once.
struct FeedbackField {
  const wchar_t* edit;   // the rich edit's name in the form's skin
  const wchar_t* label;  // as the form labels it
  int submitUnits;       // most UTF-16 units a submit accepts
  int FieldUnits() const { return 2 * submitUnits; }
};

inline constexpr FeedbackField kFeedbackFields[] = {
    {L"edit_name", L"软件名称", kMaxSoftwareNameUnits},
    {L"edit_content", L"问题描述", kMaxDescriptionUnits},
    {L"edit_contact", L"联系方式", kMaxContactUnits},
};

// Said when a field left out part of what was typed or pasted into it.
std::wstring FeedbackFieldCutMessage(const FeedbackField& field);

// The message refusing the draft, in the order the form checks (category, software name, description, contact);
// empty when the draft may be sent.
std::wstring CheckFeedbackDraft(const FeedbackDraft& draft);

// "[label]" + ("[软件名称：name]" for type 2) + description.
std::wstring ComposeFeedbackContent(const FeedbackDraft& draft);
// "[kind]" + contact.
std::wstring ComposeFeedbackContact(const FeedbackDraft& draft);

// Shown when the texts are too long for one request in the ANSI code page.
inline constexpr wchar_t kFeedbackTooLong[] = L"反馈内容过长，请精简描述后再提交";

}  // namespace windows
