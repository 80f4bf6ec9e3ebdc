/*
 * Checks three things: only a well-formed JSON object yields members, writing gives compact output
 * with sorted keys, and the portal address follows the portal host override.
 */
#include "foundation/helpers/bridge_json.h"

#include <gtest/gtest.h>

#include "foundation/config/product_settings.h"

namespace {

TEST(JsonToCefDictionary, OnlyAnObjectGivesItsMembers) {
  // Each text either fails the strict parse or is not an object: an array, nothing, a trailing
  // comma, a string, a number, and an object followed by extra text.
  for (const wchar_t* text : {L"[1,2]", L"", L"{\"a\":1,}", L"\"text\"", L"12", L"{\"a\":1} trailing"}) {
    auto dictionary = JsonToCefDictionary(text);
    ASSERT_NE(dictionary, nullptr);
    // The failure message carries the text's length.
    EXPECT_EQ(dictionary->GetSize(), 0u) << std::wstring(text).size();
  }
  auto dictionary = JsonToCefDictionary(L"{\"softid\":12,\"id\":3000000000,\"name\":\"中\"}");
  EXPECT_EQ(dictionary->GetInt(L"softid"), 12);
  // 3000000000 does not fit in an int, and GetInt gives 0 for it; the non-ASCII name comes back
  // unchanged.
  EXPECT_EQ(dictionary->GetInt(L"id"), 0);
  EXPECT_EQ(dictionary->GetString(L"name"), L"中");
}

TEST(CefDictionaryToJson, WritesCompactWithSortedKeys) {
  auto dictionary = JsonToCefDictionary(L"{\"state\":1, \"progress\":37, \"softid\":12, \"path\":\"C:\\\\a/b\"}");
  // The input's spaces are gone and the keys come out sorted: path, progress, softid, state. The
  // escaped backslash stays escaped, while the slash is written as is.
  EXPECT_EQ(CefDictionaryToJson(dictionary), L"{\"path\":\"C:\\\\a/b\",\"progress\":37,\"softid\":12,\"state\":1}");
  EXPECT_EQ(CefDictionaryToJson(CefDictionaryValue::Create()), L"{}");
}

TEST(GetPortalBaseUrl, UsesThePortalHostSetting) {
  foundation::SetProductSettingOverride(foundation::ProductSetting::PortalHost, L"127.0.0.1:8443");
  EXPECT_EQ(GetPortalBaseUrl(), L"https://127.0.0.1:8443/chengchuanguanjia/");
  // The override is global, so it is cleared for the tests that follow.
  foundation::ClearProductSettingOverrides();
}

}  // namespace
