/*
 * Tests the in-memory model through Document and Handle. A parameterized table runs one navigation
 * or setter on a new or parsed document, then checks the whole written text and the kind of the
 * handle returned. Single tests cover readers by kind, read-only lookup, key order by UTF-16 code
 * units, sorted insertion of many members, and the roots of a document. Each test builds its own
 * Document, so no state passes between tests. The expected texts show the model's rules: objects
 * write members in key order, missing members appear as null, and a node of the wrong kind is
 * replaced inside its container.
 */
#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/vqjson/vqjson.h"

namespace VqJsonEx {
namespace {

// One row of the reshape table. The test parses start when one is given, runs operation, then
// compares the document's written text and the kind of the returned handle. name becomes the gtest
// suffix of the case, so it must contain only letters, digits and underscores.
struct ReshapeCase {
  const char* name;
  const wchar_t* start;  // nullptr: a new document
  std::function<Handle(Document&)> operation;
  const wchar_t* expectedText;
  ValueKind expectedKind;  // of the handle the operation gives
};

class ReshapeTest : public testing::TestWithParam<ReshapeCase> {};

TEST_P(ReshapeTest, TreeAndHandleAfterOperation) {
  const ReshapeCase& c = GetParam();
  Document document;
  if (c.start != nullptr) {
    ASSERT_TRUE(document.Parse(c.start));
  }
  // Document is usable as a Handle on its root (Handle h = d copies it), so d.Member, d.Element
  // and Handle(d) all start at the root, which has no container.
  const Handle result = c.operation(document);
  EXPECT_EQ(document.ToString(), c.expectedText);
  EXPECT_EQ(result.GetKind(), c.expectedKind);
}

// Element(2) on an empty array pads with nulls up to index 2, giving three entries. A negative
// index adds nothing, but it still replaces a non-array by an empty array and yields the empty
// handle. On the root, which has no container, a node of the wrong kind stays as it is and the
// empty handle comes back. The same happens for any call on an empty document.
INSTANTIATE_TEST_SUITE_P(
    Navigation, ReshapeTest,
    testing::Values(
        ReshapeCase{"MissingMemberOfNewDocumentBecomesNull", nullptr,
                    [](Document& d) { return d.Member(L"a"); }, L"{\"a\":null}", ValueKind::Null},
        ReshapeCase{"ElementPastEndPadsWithNulls", L"{\"l\":[]}",
                    [](Document& d) { return d.Member(L"l").Element(2); }, L"{\"l\":[null,null,null]}",
                    ValueKind::Null},
        ReshapeCase{"NegativeIndexChangesNothing", L"{\"l\":[1]}",
                    [](Document& d) { return d.Member(L"l").Element(-1); }, L"{\"l\":[1]}", ValueKind::None},
        ReshapeCase{"NegativeIndexStillReshapesNonArray", L"{\"l\":1}",
                    [](Document& d) { return d.Member(L"l").Element(-1); }, L"{\"l\":[]}", ValueKind::None},
        ReshapeCase{"MemberOfNumberInArrayBecomesObjectInPlace", L"[1,2,3]",
                    [](Document& d) { return Handle(d).Element(1).Member(L"x"); }, L"[1,{\"x\":null},3]",
                    ValueKind::Null},
        ReshapeCase{"ElementOfObjectMemberReplacesSubtree", L"{\"o\":{\"deep\":[1,2]}}",
                    [](Document& d) { return d.Member(L"o").Element(0); }, L"{\"o\":[null]}", ValueKind::Null},
        ReshapeCase{"MemberOfRootArrayIsEmptyHandle", L"[1]",
                    [](Document& d) { return d.Member(L"a"); }, L"[1]", ValueKind::None},
        ReshapeCase{"ElementOfRootObjectIsEmptyHandle", L"{\"a\":1}",
                    [](Document& d) { return Handle(d).Element(0); }, L"{\"a\":1}", ValueKind::None},
        ReshapeCase{"ElementOfEmptyDocumentIsEmptyHandle", nullptr,
                    [](Document& d) { return Handle(d).Element(0); }, L"", ValueKind::None},
        ReshapeCase{"SetIntOnStringMember", L"{\"s\":\"x\"}",
                    [](Document& d) {
                      // SetInt replaces the string node by an integer of kind Long and h then
                      // refers to the new node. This is why h, not a fresh lookup, reports Long.
                      Handle h = d.Member(L"s");
                      h.SetInt(5);
                      return h;
                    },
                    L"{\"s\":5}", ValueKind::Long},
        ReshapeCase{"SetStringOnObjectMemberDropsSubtree", L"{\"o\":{\"a\":[1]}}",
                    [](Document& d) {
                      Handle h = d.Member(L"o");
                      h.SetString(L"v");
                      return h;
                    },
                    L"{\"o\":\"v\"}", ValueKind::String},
        ReshapeCase{"ReshapeMemberMovedByInsertion", L"{\"c\":[],\"b\":\"x\"}",
                    [](Document& d) {
                      // Inserting "a" first moves the positions of "b" and "c", yet a handle for
                      // "b" taken afterwards, and a fresh lookup at the end, still reach it.
                      // Asking "c" for a member turns its empty array into an object.
                      d.Member(L"a");
                      Handle b = d.Member(L"b");
                      b.SetInt(1);
                      d.Member(L"c").Member(L"k").SetString(L"v");
                      return d.Member(L"b");
                    },
                    L"{\"a\":null,\"b\":1,\"c\":{\"k\":\"v\"}}", ValueKind::Long},
        ReshapeCase{"SetStringOnRootDoesNothing", L"\"x\"",
                    [](Document& d) {
                      // h names the root, which has no container to be replaced in, so SetString
                      // leaves the string "x" and the handle's kind is still String.
                      Handle h = d;
                      h.SetString(L"y");
                      return h;
                    },
                    L"\"x\"", ValueKind::String},
        ReshapeCase{"SetIntOnEmptyHandleDoesNothing", L"{}",
                    [](Document& d) {
                      // Member("a") inserts null, Member("b") replaces that null by an object
                      // holding b:null, and Element(-1) turns b into an empty array but returns
                      // the empty handle, on which SetInt changes nothing.
                      Handle h = d.Member(L"a").Member(L"b").Element(-1);
                      h.SetInt(3);
                      return h;
                    },
                    L"{\"a\":{\"b\":[]}}", ValueKind::None},
        ReshapeCase{"BuildArrayOfRecords", nullptr,
                    [](Document& d) {
                      // MakeRootArray gives the empty document an array root. Element(0) pads it
                      // with one null, and the first Member call on record replaces that null in
                      // place by an object. The written text lists "id" before "name" because
                      // members are written in key order.
                      d.MakeRootArray();
                      Handle record = Handle(d).Element(0);
                      record.Member(L"name").SetString(L"中文");
                      record.Member(L"id").SetInt(-1);
                      return Handle(d).Element(0);
                    },
                    L"[{\"id\":-1,\"name\":\"中文\"}]", ValueKind::Object}),
    [](const testing::TestParamInfo<ReshapeCase>& info) { return std::string(info.param.name); });

// The first call of each setter replaces the node (an object becomes 7). The second call finds the
// node already of that kind and sets it in place, so both handles read their last value and the
// text shows only "c" and 8.
TEST(HandleTest, SetterKeepsValueOfSameKindAndHandleFollowsReplacement) {
  Document document;
  ASSERT_TRUE(document.Parse(L"[\"a\",{\"k\":1}]"));
  Handle first = Handle(document).Element(0);
  first.SetString(L"b");
  first.SetString(L"c");
  EXPECT_EQ(first.GetString(), L"c");
  Handle second = Handle(document).Element(1);
  second.SetInt(7);
  second.SetInt(8);
  EXPECT_EQ(second.GetInt(), 8);
  EXPECT_EQ(document.ToString(), L"[\"c\",8]");
}

TEST(HandleTest, ReadersByKind) {
  Document document;
  ASSERT_TRUE(document.Parse(L"{\"b\":true,\"d\":1.5,\"big\":4294967301,\"neg\":-1,\"s\":\"7\"}"));
  Handle neg = document.Member(L"neg");
  neg.SetInt(-1);  // kind 5
  // GetInt64 on the Long written by SetInt reads -1, so the 32-bit value widens with its sign.
  EXPECT_EQ(document.Member(L"neg").GetInt64(), -1);
  EXPECT_EQ(document.Member(L"big").GetInt64(), 4294967301LL);
  // 4294967301 is 2^32 + 5, so dropping the high 32 bits leaves 5.
  EXPECT_EQ(document.Member(L"big").GetInt(), 5);  // low 32 bits
  // Readers of another kind give zero or an empty string instead of converting: the string "7"
  // reads 0, and a bool or decimal reads 0 through GetInt64.
  EXPECT_EQ(document.Member(L"s").GetInt(), 0);
  EXPECT_EQ(document.Member(L"big").GetString(), L"");
  EXPECT_EQ(document.Member(L"b").GetInt64(), 0);
  EXPECT_EQ(document.Member(L"d").GetInt64(), 0);
  // Count is 0 for anything that is not a container, and for the empty handle.
  EXPECT_EQ(document.Member(L"d").Count(), 0);
  EXPECT_EQ(Handle::EmptyHandle().Count(), 0);
  EXPECT_EQ(Handle::EmptyHandle().ToString(), L"");
  EXPECT_EQ(Handle::EmptyHandle().GetKind(), ValueKind::None);
}

// HasMember only looks, while Member inserts the missing key as null. Count and the written text
// show both effects. The parsed members already write in key order, so "a" precedes "b" though it
// was written second.
TEST(HandleTest, HasMemberInsertsNothingButMemberAddsNull) {
  Document document;
  ASSERT_TRUE(document.Parse(L"{\"b\":1,\"a\":2}"));
  EXPECT_EQ(document.Count(), 2);
  EXPECT_FALSE(document.HasMember(L"c"));
  EXPECT_EQ(document.ToString(), L"{\"a\":2,\"b\":1}");
  document.Member(L"c");
  EXPECT_TRUE(document.HasMember(L"c"));
  EXPECT_EQ(document.ToString(), L"{\"a\":2,\"b\":1,\"c\":null}");
}

TEST(HandleTest, ReadOnlyAccessNeverReshapes) {
  Document document;
  ASSERT_TRUE(document.Parse(L"{\"list\":{\"z\":1,\"y\":[\"x\"]},\"n\":3}"));
  // Find gives a handle without creating anything. MemberAt counts in key order, so 0 is "y" and 1
  // is "z". Indexes past the end or below zero, ElementAt on an object, and Find on a number all
  // give the empty handle. The final text is the parsed one in key order, so nothing was inserted.
  const Handle list = document.Find(L"list");
  EXPECT_EQ(list.MemberKeys(), (std::vector<std::wstring>{L"y", L"z"}));
  EXPECT_EQ(list.MemberAt(0).ElementAt(0).GetString(), L"x");
  EXPECT_EQ(list.MemberAt(1).GetInt(), 1);
  EXPECT_EQ(list.MemberAt(2).GetKind(), ValueKind::None);
  EXPECT_EQ(list.MemberAt(-1).GetKind(), ValueKind::None);
  EXPECT_EQ(list.ElementAt(0).GetKind(), ValueKind::None);  // an object is not read as an array
  EXPECT_EQ(document.Find(L"n").MemberKeys().size(), 0u);
  EXPECT_EQ(document.Find(L"n").Find(L"x").GetKind(), ValueKind::None);
  EXPECT_EQ(document.Find(L"missing").GetKind(), ValueKind::None);
  EXPECT_EQ(document.ToString(), L"{\"list\":{\"y\":[\"x\"],\"z\":1},\"n\":3}");
  // A handle from the readers reshapes like any other when asked to.
  Handle n = document.Find(L"n");
  // n names a member found by Find, so it has a container and SetString can replace the number 3
  // by a string.
  n.SetString(L"three");
  EXPECT_EQ(document.Find(L"n").GetString(), L"three");
}

// Keys order by UTF-16 code units: U+1F600 (D83D DE00) sorts before U+FF01, unlike in code point order.
TEST(HandleTest, KeysOrderByUtf16CodeUnits) {
  Document document;
  // These keys rely on wchar_t holding a whole code point, so L"\x1F600" is one character, as the
  // parser's Utf16Units also assumes.
  document.Member(L"\xFF01").SetInt(1);
  document.Member(L"\x1F600").SetInt(2);
  document.Member(L"\xE000").SetInt(3);
  document.Member(L"a").SetInt(4);
  // As UTF-16 units the keys compare as 0061, D83D DE00, E000, FF01, so U+1F600 falls between "a"
  // and U+E000. In code point order it would come last.
  EXPECT_EQ(document.ToString(), L"{\"a\":4,\"\x1F600\":2,\"\xE000\":3,\"\xFF01\":1}");
  // The same character held as its two surrogates is the same UTF-16 key; a lone surrogate is another.
  const std::wstring splitPair{static_cast<wchar_t>(0xD83D), static_cast<wchar_t>(0xDE00)};
  // The two surrogates form the same key as U+1F600, so SetInt(5) overwrites its 2 without adding
  // a member. The lone D83D is a new key, and it sorts before D83D DE00 because it is a prefix of
  // it.
  EXPECT_TRUE(document.HasMember(splitPair));
  document.Member(splitPair).SetInt(5);
  document.Member(std::wstring(1, static_cast<wchar_t>(0xD83D))).SetInt(6);
  EXPECT_EQ(document.ToString(), L"{\"a\":4,\"\xD83D\":6,\"\x1F600\":5,\"\xE000\":3,\"\xFF01\":1}");
  Document parsed;
  // The raw pair and the escaped pair are the same UTF-16 key, so the second member replaces the
  // first: Count is 1 and the value read is 2.
  ASSERT_TRUE(parsed.Parse(L"{\"" + splitPair + L"\":1,\"\\ud83d\\ude00\":2}"));
  EXPECT_EQ(parsed.Count(), 1);
  EXPECT_EQ(parsed.Find(L"\x1F600").GetInt(), 2);
}

// Members added one by one, in any order and onto a parsed object, read as a map sorted by key would: by
// key, by position, in the written text, and through handles taken before later insertions reorder them.
TEST(ObjectTest, MembersAddedInAnyOrderReadAsASortedMap) {
  struct Order {
    const char* name;
    std::function<std::vector<int>(int)> keys;  // key numbers in insertion order
  };
  // 37 shares no factor with the prime 101, so (i * 37) % 101 visits each key once in a scattered
  // order.
  const Order orders[] = {
      {"ascending", [](int n) { std::vector<int> k(n); for (int i = 0; i < n; ++i) k[i] = i; return k; }},
      {"descending", [](int n) { std::vector<int> k(n); for (int i = 0; i < n; ++i) k[i] = n - 1 - i; return k; }},
      {"scattered", [](int n) { std::vector<int> k(n); for (int i = 0; i < n; ++i) k[i] = (i * 37) % n; return k; }},
  };
  constexpr int kMembers = 101;  // prime, so the scattered order visits every key once
  auto keyOf = [](int n) { return L"k" + std::to_wstring(n); };
  for (const Order& order : orders) {
    for (int readEvery : {1, 10, kMembers}) {
      SCOPED_TRACE(std::string(order.name) + ", read every " + std::to_string(readEvery));
      Document document;
      // A parsed start: its members are sorted already, the added ones land between them.
      ASSERT_TRUE(document.Parse(L"{\"k50\":-50,\"k5\":-5,\"k99x\":0}"));
      // std::map iterates in key order, which the document must match by Find, by MemberAt
      // position and in its text.
      std::map<std::wstring, int> expected{{L"k50", -50}, {L"k5", -5}, {L"k99x", 0}};
      // early is taken before any insertion. Every insertion of a smaller key moves k5's position,
      // and the end of the loop checks that early still reaches k5.
      Handle early = document.Member(L"k5");
      int step = 0;
      for (int n : order.keys(kMembers)) {
        // k5 and k50 already exist with -5 and -50. Skipping them keeps the parsed members, which
        // early names, untouched by SetInt.
        if (n == 5 || n == 50) continue;
        document.Member(keyOf(n)).SetInt(n);
        expected[keyOf(n)] = n;
        // 101 keys minus the two skipped make 99 insertions. readEvery 1 checks after each one and
        // 10 after every tenth, while 101 is never reached, so that pass runs only the final
        // checks.
        if (++step % readEvery != 0) continue;
        ASSERT_EQ(document.Count(), static_cast<std::int32_t>(expected.size()));
        std::int32_t position = 0;
        for (const auto& [key, value] : expected) {
          ASSERT_EQ(document.Find(key).GetInt(), value) << key;
          // Positions follow wide-string comparison: k0, k1, k10, k100, k11, and so on, with k99x
          // after k99.
          ASSERT_EQ(document.MemberAt(position++).GetInt(), value) << key;
        }
      }
      // A handle taken before the insertions still reaches its member and reshapes it in place.
      early.SetString(L"five");
      // k5 now holds a string, so it leaves the int map and is spliced back by hand before "k50",
      // which it precedes as a prefix.
      expected.erase(L"k5");
      std::vector<std::wstring> keys;
      std::wstring text = L"{";
      for (const auto& [key, value] : expected) {
        keys.push_back(key);
        // The first member gets no leading comma, because text holds only "{" at that point.
        text += (text.size() > 1 ? L",\"" : L"\"") + key + L"\":" + std::to_wstring(value);
      }
      text.insert(text.find(L"\"k50\""), L"\"k5\":\"five\",");
      keys.insert(std::find(keys.begin(), keys.end(), L"k50"), L"k5");
      EXPECT_EQ(document.MemberKeys(), keys);
      EXPECT_EQ(document.ToString(), text + L"}");
      // Asking again for every key adds nothing.
      for (const std::wstring& key : keys) document.Member(key);
      EXPECT_EQ(document.Count(), static_cast<std::int32_t>(keys.size()));
    }
  }
}

// A new document has no root and no error (code None, line and column -1). MakeRootArray keeps an
// existing root, so [1] survives the second call. A failed Parse leaves no root, after which
// Member makes an object root.
TEST(DocumentTest, NewDocumentAndRoots) {
  Document document;
  EXPECT_EQ(document.GetKind(), ValueKind::None);
  EXPECT_EQ(document.LastError().code, ErrorCode::None);
  EXPECT_EQ(document.LastError().line, -1);
  EXPECT_EQ(document.LastError().column, -1);
  document.MakeRootArray();
  EXPECT_EQ(document.ToString(), L"[]");
  document.MakeRootArray();
  Handle(document).Element(0).SetInt(1);
  document.MakeRootArray();  // a root is kept
  EXPECT_EQ(document.ToString(), L"[1]");
  EXPECT_FALSE(document.Parse(L"x"));
  EXPECT_EQ(document.GetKind(), ValueKind::None);
  document.Member(L"k").SetString(L"v");
  EXPECT_EQ(document.ToString(), L"{\"k\":\"v\"}");
}

}  // namespace
}  // namespace VqJsonEx
