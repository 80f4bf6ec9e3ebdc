/*
 * Table tests for splitting version texts into parts, for which installed and catalogue pairs
 * offer an update, and for how the avoid set and ignore list withdraw an offer. Each decision test
 * builds its own CAvoidUpdateConfigMgr and CIgnoreUpdateConfig and calls the five-argument
 * NeedsUpdate, so the process-wide instances are not used here.
 */
#include "software/version_rules.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/text/text.h"
#include "software/avoid_update_config_mgr.h"
#include "software/ignore_update_config.h"

namespace software {
namespace {

// The largest unsigned 64-bit value: a part can hold this and no more before it reads as the
// overflow mark.
constexpr std::uint64_t kMax64 = 18446744073709551615u;

TEST(VersionRulesTest, PartsAreReadFromDigitToDot) {
  struct Case {
    std::wstring text;
    std::vector<std::uint64_t> parts;
  };
  // Tracing "5.1 (build 20)": 5 is read up to the dot, then "1 (build 20)" is the last part; its
  // digits stop at the blank, so 20 is never read.
  const Case cases[] = {
      {L"", {}},
      {L"1.2.10", {1, 2, 10}},
      {L"17.2.0.191", {17, 2, 0, 191}},
      {L"4.07.02", {4, 7, 2}},
      {L".5", {5, 5}},          // the skip passed a '.', so the tail is read again after it
      {L"1..2", {1, 2, 2}},
      {L"1.a.3", {1, 3, 3}},
      {L"1.", {1}},
      {L"1.0b2", {1, 0}},       // digits stop at the letter
      {L"1.2 beta", {1, 2}},
      {L"5.1 (build 20)", {5, 1}},
      {L"V2.0", {2, 0}},
      {L",", {}},
      {L"beta", {}},
      {L"18446744073709551615", {kMax64}},
      {L"18446744073709551616", {kVersionPartOverflow}},
      {L"1.99999999999999999999", {1, kVersionPartOverflow}},
      {L"1.000000000000000000000000001", {1, 1}},  // leading zeros do not overflow
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ParseVersionParts(c.text), c.parts) << platform::text::WideToUtf8(c.text);
  }
}

// The installed and catalogue versions of one program, with no avoid set and no ignore list.
TEST(VersionRulesTest, UpdateIsOfferedOnlyForAnOlderInstalledVersion) {
  struct Case {
    std::wstring installed;
    std::wstring catalogue;
    bool update;
  };
  // "1.9" against "1.10" is {1,9} against {1,10}, and 9 < 10 offers. "4.07.02" reads {4,7,2},
  // older than {4,7,3}. In the overflow pair, the mark 9999 is smaller than the 64-bit maximum on
  // the installed side, so nothing is offered.
  const Case cases[] = {
      {L"1.2.3", L"1.2.10", true},
      {L"1.9", L"1.10", true},
      {L"1.10", L"1.9", false},
      {L"1.2", L"1.2.0", true},  // equal parts, the installed run is shorter
      {L"1.2.0", L"1.2", false},
      {L"1.0", L"1.0.0.1", true},
      {L"1.0.0", L"1.0.0", false},
      {L"3", L"2.9.9", false},
      {L"2.0", L"2,1", false},  // commas are made dots only on the installed side, by the list
      {L".5", L"0.6", false},
      {L"1.2 beta", L"1.2", false},
      {L"1.2-3", L"1.2.4", true},
      {L"5.1 (build 20)", L"5.1.20", true},
      {L"1..2", L"1.2.2", false},
      {L"1.a.3", L"1.3.3", false},
      {L"1.", L"1", false},
      {L"1.0b2", L"1.0", false},
      {L"4.07.02", L"4.7.3", true},
      {L"17.2.0.191", L"17.2.0.191", false},
      {L"17.2.0.191", L"17.2.1", true},
      {L"18446744073709551616", L"1", false},  // the overflow mark is a plain large part
      {L"1.18446744073709551615", L"1.99999999999999999999", false},
      {L"", L"1.0", false},
      {L"1.0", L"", false},
  };
  const CAvoidUpdateConfigMgr noAvoid;
  const CIgnoreUpdateConfig noIgnore;
  for (const Case& c : cases) {
    EXPECT_EQ(NeedsUpdate(7, c.installed, c.catalogue, noAvoid, noIgnore), c.update)
        << platform::text::WideToUtf8(c.installed) << " vs " << platform::text::WideToUtf8(c.catalogue);
  }
}

TEST(VersionRulesTest, AvoidSetAndIgnoreListWithdrawTheOffer) {
  struct Case {
    const char* what;
    std::int32_t softid;
    std::string avoidText;
    std::vector<IgnoreUpdateEntry> ignored;
    bool update;
  };
  // Each IgnoreUpdateEntry carries an id text, a version and an all-versions flag. Flag 1 with an
  // empty version withdraws every version; flag 0 withdraws only the listed version.
  const Case cases[] = {
      {"nothing withdrawn", 123, "", {}, true},
      {"avoided", 123, R"({"ids":[123]})", {}, false},
      {"another id avoided", 123, R"({"ids":[124]})", {}, true},
      {"every version ignored", 123, "", {{L"123", L"", 1}}, false},
      {"this version ignored", 123, "", {{L"123", L"2.0", 0}}, false},
      {"other version ignored", 123, "", {{L"123", L"1.9", 0}}, true},
      {"other program ignored", 123, "", {{L"124", L"", 1}}, true},
      {"second entry of the id matches", 123, "", {{L"123", L"1.9", 0}, {L"123", L"2.0", 0}}, false},
      {"id written with a leading zero", 123, "", {{L"0123", L"2.0", 0}}, true},
      {"missing softid is 0", 0, "", {{L"0", L"", 1}}, false},
      {"negative id", -5, "", {{L"-5", L"", 1}}, false},
  };
  for (const Case& c : cases) {
    CAvoidUpdateConfigMgr avoid;
    // An empty avoid text skips Parse and leaves the default-built manager, which the first case
    // shows avoids nothing.
    if (!c.avoidText.empty()) {
      ASSERT_TRUE(avoid.Parse(c.avoidText)) << c.what;
    }
    CIgnoreUpdateConfig ignore;
    for (const IgnoreUpdateEntry& entry : c.ignored) ignore.AddEntry(entry.softid, entry.version, entry.allver);
    // Installed 1.0 against catalogue 2.0 offers an update on its own, so any false here comes
    // from the avoid set or the ignore list.
    EXPECT_EQ(NeedsUpdate(c.softid, L"1.0", L"2.0", avoid, ignore), c.update) << c.what;
  }
}

TEST(VersionRulesTest, IgnoredVersionComparesWithoutCase) {
  CIgnoreUpdateConfig ignore;
  // Stored in upper case. The first check passes the lower-case catalogue text; the second passes
  // a different version that stays offered.
  ignore.AddEntry(L"123", L"2.0-BETA", 0);
  const CAvoidUpdateConfigMgr avoid;
  EXPECT_FALSE(NeedsUpdate(123, L"1.0", L"2.0-beta", avoid, ignore));
  EXPECT_TRUE(NeedsUpdate(123, L"1.0", L"2.0-rc", avoid, ignore));
}

}  // namespace
}  // namespace software
