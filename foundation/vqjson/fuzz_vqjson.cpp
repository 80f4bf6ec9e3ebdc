// Parses arbitrary text (the first byte picks UTF-8 or UTF-16LE for the rest). A text that parses is
// written, and the written text must parse again and give the same text: the writer's output is
// always readable, except a decimal whose fixed-point form outgrows the 260-character number limit.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "foundation/vqjson/vqjson.h"
#include "platform/text/text.h"

namespace {

constexpr std::size_t kMaxNumberRun = 260;

bool HasOverlongNumberRun(std::wstring_view text) {
  std::size_t run = 0;
  for (wchar_t c : text) {
    run = ((c >= L'0' && c <= L'9') || c == L'.') ? run + 1 : 0;
    if (run > kMaxNumberRun) return true;
  }
  return false;
}

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::wstring text = (data[0] & 1) != 0 ? platform::text::Utf16LeBytesToWide(bytes)
                                               : platform::text::Utf8ToWide(bytes);
  VqJsonEx::Document document;
  if (!document.Parse(text)) {
    Check(document.LastError().code != VqJsonEx::ErrorCode::None);
    Check(document.LastError().line >= 1 && document.LastError().column >= 1);
    return 0;
  }
  const std::wstring written = document.ToString();
  Check(!written.empty());
  for (const std::wstring& key : document.MemberKeys()) Check(document.HasMember(key));

  VqJsonEx::Document again;
  if (!again.Parse(written)) {
    Check(again.LastError().code == VqJsonEx::ErrorCode::BadNumber && HasOverlongNumberRun(written));
    return 0;
  }
  Check(again.GetKind() == document.GetKind());
  Check(again.ToString() == written);
  return 0;
}
