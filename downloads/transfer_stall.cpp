/*
 * Reads the stall bound from the product settings, falling back to 60 seconds for anything that is
 * not a whole number from 1 to a day's seconds.
 */
#include "downloads/transfer_stall.h"

#include <cwchar>
#include <string>

#include "foundation/config/product_settings.h"

namespace {

constexpr std::int32_t kDefaultStallSeconds = 60;
constexpr long kLongestStallSeconds = 24 * 60 * 60;

}  // namespace

std::int32_t TransferStallSeconds() {
  const std::wstring text = foundation::GetProductSetting(foundation::ProductSetting::TransferStallSeconds);
  wchar_t* end = nullptr;
  const long seconds = std::wcstol(text.c_str(), &end, 10);
  // "90s" fails the end check, while leading spaces pass.
  if (text.empty() || end != text.c_str() + text.size() || seconds <= 0 || seconds > kLongestStallSeconds) {
    return kDefaultStallSeconds;
  }
  return static_cast<std::int32_t>(seconds);
}
