/*
 * Holds the fixed category table and turns a form's draft into either a refusal message or the two
 * texts that are sent. FindFeedbackCategory maps a skin option name to its table row, whose prompt
 * value picks the description hint. The form composes the texts only after CheckFeedbackDraft
 * returns empty.
 */
#include "windows/feedback_draft.h"

#include "platform/text/text.h"

namespace windows {
namespace {

// In the order the skin shows them.
constexpr FeedbackCategory kCategories[] = {
    {L"opt_notfind", 1, L"缺少软件", FeedbackPrompt::kMissingSoftware, false},
    {L"opt_notinstall", 2, L"软件下载安装", FeedbackPrompt::kDownloadInstall, true},
    {L"opt_update", 6, L"软件升级", FeedbackPrompt::kUpdateUninstall, false},
    {L"opt_uninstall", 7, L"软件卸载", FeedbackPrompt::kUpdateUninstall, false},
    {L"opt_recommend", 3, L"产品建议", FeedbackPrompt::kSuggestion, false},
    {L"opt_other", 4, L"其它问题", FeedbackPrompt::kOther, false},
};

// Only this type shows, checks and sends the software name; other types ignore whatever the name
// field holds.
constexpr int kSoftwareNameType = 2;

bool LengthWithin(const std::wstring& text, int most) {
  const std::size_t units = platform::text::Utf16Length(text);
  // Counts UTF-16 units, so a character outside the basic plane counts 2: 99 letters plus U+20BB7
  // make 101 and fail a limit of 100.
  return units >= 1 && units <= static_cast<std::size_t>(most);
}

}  // namespace

const FeedbackCategory* FindFeedbackCategory(const std::wstring& optionName) {
  for (const FeedbackCategory& category : kCategories) {
    // The whole name must match exactly; no row matches an opt_question_ name, so those clicks
    // fall through to the FAQ branch.
    if (optionName == category.option) return &category;
  }
  return nullptr;
}

std::wstring FeedbackPromptText(FeedbackPrompt prompt, const std::wstring& customerServiceQq) {
  switch (prompt) {
    case FeedbackPrompt::kMissingSoftware:
      return L"您好，请输入找不到软件的完整名称，我们将尽快补充";
    case FeedbackPrompt::kDownloadInstall:
      return L"您好，请输入问题软件的名称及遇到的问题(如无法下载有何提示，安装不了卡在哪一步等)"
             L"并在下方留下联系方式我们将有专人为您处理";
    case FeedbackPrompt::kSuggestion:
      return L"您好，感谢您对澄川软件管家提出宝贵建议，我们将认真考虑您的建议。如需直接沟通，也可添加我们的客户QQ：" +
             customerServiceQq;
    case FeedbackPrompt::kOther:
      return L"你好，请描述您要反馈的问题，软件问题请务必填写\"软件名称+遇到的问题\"";
    case FeedbackPrompt::kUpdateUninstall:
      return L"您好，如您遇到软件升级或卸载问题，请您提供需要升级或卸载的软件名称及问题详细描述，以便我们定位和解决问题";
  }
  // Reached only for a value outside the enumeration, and then yields an empty prompt.
  return {};
}

std::wstring DefaultFeedbackPrompt() {
  return L"您好，请描述您要反馈的问题，强烈建议您选择上面的\"问题标签\",以便问题得到更及时的处理";
}

std::wstring CheckFeedbackDraft(const FeedbackDraft& draft) {
  // A draft with typeId 0 stops here before any text is looked at, so an empty draft gets only the
  // category message.
  if (draft.typeId == 0) return L"请选择问题标签";
  if (draft.typeId == kSoftwareNameType && !LengthWithin(draft.softwareName, kMaxSoftwareNameUnits)) {
    return L"软件名称为空或超过100字数";
  }
  if (!LengthWithin(draft.description, kMaxDescriptionUnits)) return L"内容为空或超过500字数";
  if (!LengthWithin(draft.contact, kMaxContactUnits)) return L"联系方式为空或超过100字数";
  return {};
}

std::wstring FeedbackFieldCutMessage(const FeedbackField& field) {
  // For the description field this reads with 1000 as the units taken and 500 as the submit limit.
  return std::wstring(field.label) + L"过长，只填入了前" + std::to_wstring(field.FieldUnits()) + L"字；提交时请不要超过" +
         std::to_wstring(field.submitUnits) + L"字";
}

std::wstring ComposeFeedbackContent(const FeedbackDraft& draft) {
  std::wstring content = L"[" + draft.categoryLabel + L"]";
  if (draft.typeId == kSoftwareNameType) content += L"[软件名称：" + draft.softwareName + L"]";
  return content + draft.description;
}

std::wstring ComposeFeedbackContact(const FeedbackDraft& draft) {
  return L"[" + draft.contactKind + L"]" + draft.contact;
}

}  // namespace windows
