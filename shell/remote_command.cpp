#include "shell/remote_command.h"

#include <cstdint>
#include <cwctype>

#include "foundation/helpers/command_line_switch.h"
#include "foundation/messages/window_messages.h"

namespace {

RemotePage PageFromValue(std::wstring_view value) {
  if (value == L"uninstall") return RemotePage::kUninstall;
  if (value == L"update") return RemotePage::kUpdate;
  if (value == L"zqrclean_desk") return RemotePage::kZqrCleanDesk;
  if (value == L"popad") return RemotePage::kPopAd;
  return RemotePage::kNone;
}

}  // namespace

bool IsRemoteCommandText(std::wstring_view text) { return text.starts_with(L" 1 "); }

LPARAM ParseDownloadId(std::wstring_view value) {
  std::size_t at = 0;
  while (at < value.size() && std::iswspace(static_cast<wint_t>(value[at]))) ++at;
  bool negative = false;
  if (at < value.size() && (value[at] == L'+' || value[at] == L'-')) negative = value[at++] == L'-';
  std::int64_t number = 0;
  bool anyDigit = false;
  for (; at < value.size() && value[at] >= L'0' && value[at] <= L'9'; ++at) {
    anyDigit = true;
    number = number * 10 + (value[at] - L'0');
    if (number > std::int64_t{INT32_MAX} + 1) return 0;
  }
  if (!anyDigit) return 0;
  number = negative ? -number : number;
  return number < INT32_MIN || number > INT32_MAX ? 0 : static_cast<LPARAM>(number);
}

RemoteCommand BuildRemoteCommand(const std::wstring& text) {
  RemoteCommand command;
  command.page = static_cast<WPARAM>(PageFromValue(GetCommandLineSwitch(L"-page", text)));
  command.downloadId = ParseDownloadId(GetCommandLineSwitch(L"-download", text));
  return command;
}
