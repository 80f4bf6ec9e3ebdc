/*
 * Tests the value classes: typed readers of other kinds and missing keys, key order, copy on set
 * against the live child from get, deep and trimming copies, list growth and refusal of
 * unreachable indices, int-to-double reading, and UTF-8 conversion in CefString. OneOfEachKind
 * builds the shared fixture, with one entry of each kind.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "browser/cef_dictionary_value.h"
#include "browser/cef_list_value.h"
#include "browser/cef_value.h"

namespace {

CefRefPtr<CefDictionaryValue> OneOfEachKind() {
  auto d = CefDictionaryValue::Create();
  d->SetNull(L"null");
  d->SetBool(L"bool", true);
  d->SetInt(L"int", 7);
  d->SetDouble(L"double", 2.5);
  d->SetString(L"string", L"text");
  // The containers are left empty, so the trimming copy in a later test drops them.
  d->SetDictionary(L"dict", CefDictionaryValue::Create());
  d->SetList(L"list", CefListValue::Create());
  return d;
}

TEST(CefDictionaryValue, ReadersGiveEmptyValuesForOtherKindsAndMissingKeys) {
  auto d = OneOfEachKind();
  struct Row {
    const wchar_t* key;
    CefValueType type;
    bool asBool;
    int asInt;
    double asDouble;
    const wchar_t* asString;
    bool hasDict, hasList;
  };
  // There is one row per key. Only the int row reads a non-zero double (7 through GetDouble), and
  // "missing" reads as Invalid with every reader empty.
  const Row rows[] = {
      {L"null", VTYPE_NULL, false, 0, 0, L"", false, false},
      {L"bool", VTYPE_BOOL, true, 0, 0, L"", false, false},
      {L"int", VTYPE_INT, false, 7, 7, L"", false, false},
      {L"double", VTYPE_DOUBLE, false, 0, 2.5, L"", false, false},
      {L"string", VTYPE_STRING, false, 0, 0, L"text", false, false},
      {L"dict", VTYPE_DICTIONARY, false, 0, 0, L"", true, false},
      {L"list", VTYPE_LIST, false, 0, 0, L"", false, true},
      {L"missing", VTYPE_INVALID, false, 0, 0, L"", false, false},
  };
  for (const Row& row : rows) {
    // On failure the trace names the key that failed.
    SCOPED_TRACE(testing::Message() << "key " << CefString(row.key).ToString());
    EXPECT_EQ(d->HasKey(row.key), row.type != VTYPE_INVALID);
    EXPECT_EQ(d->GetType(row.key), row.type);
    EXPECT_EQ(d->GetBool(row.key), row.asBool);
    EXPECT_EQ(d->GetInt(row.key), row.asInt);
    EXPECT_EQ(d->GetDouble(row.key), row.asDouble);
    EXPECT_EQ(d->GetString(row.key), row.asString);
    EXPECT_EQ(d->GetDictionary(row.key) != nullptr, row.hasDict);
    EXPECT_EQ(d->GetList(row.key) != nullptr, row.hasList);
  }
}

TEST(CefDictionaryValue, KeysComeInUtf16CodeUnitOrder) {
  auto d = CefDictionaryValue::Create();
  // U+FF5E sorts after U+1F600 by UTF-16 code units (D83D DE00), before it by code point.
  for (const wchar_t* key : {L"\uFF5E", L"b", L"\U0001F600", L"B", L"a", L""}) d->SetInt(key, 1);
  CefDictionaryValue::KeyList keys;
  ASSERT_TRUE(d->GetKeys(keys));
  // ASCII keys sort by code unit, so "B" (0x42) comes before "a" (0x61), and the empty key comes
  // first.
  EXPECT_EQ(keys, (CefDictionaryValue::KeyList{L"", L"B", L"a", L"b", L"\U0001F600", L"\uFF5E"}));
}

TEST(CefDictionaryValue, SetStoresACopyAndGetGivesTheHeldChild) {
  auto parent = CefDictionaryValue::Create();
  auto child = CefDictionaryValue::Create();
  child->SetInt(L"a", 1);
  parent->SetDictionary(L"child", child);
  // Changing the original after the set does not reach the parent, which holds its own copy.
  child->SetInt(L"a", 2);
  EXPECT_EQ(parent->GetDictionary(L"child")->GetInt(L"a"), 1);

  // Get returns the held child, so edits made through it persist in the parent.
  parent->GetDictionary(L"child")->SetInt(L"a", 3);
  EXPECT_EQ(parent->GetDictionary(L"child")->GetInt(L"a"), 3);

  // Setting a dictionary into itself stores a snapshot, never a cycle.
  parent->SetDictionary(L"self", parent);
  // The snapshot holds the child as it was at the moment of the set, with a equal to 3.
  EXPECT_EQ(parent->GetDictionary(L"self")->GetDictionary(L"child")->GetInt(L"a"), 3);
  // The snapshot was taken before "self" existed in the parent, so it has no such key.
  EXPECT_FALSE(parent->GetDictionary(L"self")->HasKey(L"self"));
}

TEST(CefDictionaryValue, CopyIsDeepAndCanDropEmptyChildren) {
  auto d = OneOfEachKind();
  auto copy = d->Copy(false);
  EXPECT_TRUE(copy->IsEqual(d));
  // Editing the copy's child leaves the original's child empty.
  copy->GetDictionary(L"dict")->SetInt(L"x", 1);
  EXPECT_FALSE(copy->IsEqual(d));
  EXPECT_EQ(d->GetDictionary(L"dict")->GetSize(), 0u);

  auto trimmed = d->Copy(true);
  // The trimming copy drops the empty dictionary and list but keeps the null entry.
  EXPECT_FALSE(trimmed->HasKey(L"dict"));
  EXPECT_FALSE(trimmed->HasKey(L"list"));
  EXPECT_TRUE(trimmed->HasKey(L"null"));
}

TEST(CefDictionaryValue, RemoveAndReplace) {
  auto d = OneOfEachKind();
  EXPECT_TRUE(d->Remove(L"int"));
  // Removing a key that is already gone returns false.
  EXPECT_FALSE(d->Remove(L"int"));
  EXPECT_EQ(d->GetType(L"int"), VTYPE_INVALID);
  d->SetString(L"bool", L"now text");
  EXPECT_EQ(d->GetType(L"bool"), VTYPE_STRING);
  // After the kind is replaced, the old kind's reader gives its empty value.
  EXPECT_FALSE(d->GetBool(L"bool"));
  EXPECT_TRUE(d->Clear());
  EXPECT_EQ(d->GetSize(), 0u);
}

TEST(CefListValue, SettingPastTheEndGrowsWithNulls) {
  auto list = CefListValue::Create();
  // Setting index 2 on an empty list grows it to three elements, with nulls at 0 and 1.
  ASSERT_TRUE(list->SetString(2, L"x"));
  ASSERT_EQ(list->GetSize(), 3u);
  EXPECT_EQ(list->GetType(0), VTYPE_NULL);
  EXPECT_EQ(list->GetType(1), VTYPE_NULL);
  EXPECT_EQ(list->GetString(2), L"x");
  // An index past the end reads as Invalid.
  EXPECT_EQ(list->GetType(3), VTYPE_INVALID);
  EXPECT_EQ(list->GetInt(2), 0);

  // An index with no room after it cannot grow the list (size + 1 would wrap to 0).
  EXPECT_FALSE(list->SetInt(SIZE_MAX, 1));
  EXPECT_FALSE(list->SetValue(SIZE_MAX, CefValue::Create()));
  // Neither refused call changes the size.
  EXPECT_EQ(list->GetSize(), 3u);

  // Removing index 0 shifts "x" from index 2 to index 1.
  EXPECT_TRUE(list->Remove(0));
  EXPECT_FALSE(list->Remove(5));
  EXPECT_EQ(list->GetString(1), L"x");
  // A smaller size truncates the list.
  list->SetSize(1);
  EXPECT_EQ(list->GetSize(), 1u);
}

TEST(CefListValue, CopyIsDeep) {
  auto list = CefListValue::Create();
  list->SetList(0, CefListValue::Create());
  // GetList returns the held child, so this set reaches inside the list.
  list->GetList(0)->SetInt(0, 5);
  auto copy = list->Copy();
  EXPECT_TRUE(copy->IsEqual(list));
  // The copy's nested list is independent of the original's.
  copy->GetList(0)->SetInt(0, 6);
  EXPECT_EQ(list->GetList(0)->GetInt(0), 5);
}

TEST(CefValue, KindFollowsTheLastSet) {
  auto value = CefValue::Create();
  EXPECT_EQ(value->GetType(), VTYPE_NULL);
  value->SetInt(3);
  // An int reads as the same double.
  EXPECT_EQ(value->GetDouble(), 3.0);
  value->SetDouble(3.0);
  EXPECT_EQ(value->GetType(), VTYPE_DOUBLE);
  // A double does not read as an int.
  EXPECT_EQ(value->GetInt(), 0);
  auto d = CefDictionaryValue::Create();
  d->SetBool(L"k", true);
  value->SetDictionary(d);
  EXPECT_TRUE(value->GetDictionary()->GetBool(L"k"));
  // SetDictionary stored a copy, not the dictionary that was passed in.
  EXPECT_FALSE(value->GetDictionary()->IsSame(d));
  EXPECT_TRUE(value->Copy()->IsEqual(value));
}

TEST(CefString, ConvertsUtf8BothWays) {
  CefString text("中文 \xF0\x9F\x98\x80");
  EXPECT_EQ(text.ToWString(), L"中文 \U0001F600");
  EXPECT_EQ(text.ToString(), "中文 \xF0\x9F\x98\x80");
  // The byte 0xFF never begins valid UTF-8, so it decodes to the replacement character.
  EXPECT_EQ(CefString("\xFF").ToWString(), L"\uFFFD");
}

}  // namespace
