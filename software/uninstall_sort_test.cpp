// The orderings and filters of the uninstall list.
#include "software/uninstall_sort.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

UninstallEntry Entry(std::wstring name, std::uint16_t year, std::uint16_t day, std::uint64_t size) {
  UninstallEntry entry;
  entry.displayName = std::move(name);
  entry.installTime = SystemTime{year, 5, 0, day, 10, 0, 0, 0};
  entry.sizeBytes = size;
  return entry;
}

std::vector<std::wstring> Names(const std::vector<UninstallEntry>& entries) {
  std::vector<std::wstring> names;
  for (const UninstallEntry& entry : entries) names.push_back(entry.displayName);
  return names;
}

// A list with ties in every mode, undated entries and names whose UTF-16 order differs from their code point order.
std::vector<UninstallEntry> Sample() {
  return {
      Entry(L"undated-1", UnsetInstallYear, 0, 10), Entry(L"b-old", 2020, 1, 300), Entry(L"\U0001F600emoji", 2024, 3, 100),
      Entry(L"c-new", 2024, 9, 100),            Entry(L"\uFF21wide", 2024, 3, 300), Entry(L"undated-2", UnsetInstallYear, 0, 10),
      Entry(L"a-mid", 2022, 1, 0),
  };
}

// Many entries no mode can tell apart, more than a sort handles by simple insertion: they keep their order.
TEST(UninstallSortTest, EntriesEqualInTheModeKeepTheirOrder) {
  std::vector<UninstallEntry> entries;
  std::vector<std::wstring> arrived;
  for (int i = 0; i < 40; ++i) {
    entries.push_back(Entry(L"left" + std::to_wstring(i), i % 2 == 0 ? UnsetInstallYear : std::uint16_t{2024}, 1, 5));
    entries.back().isResidual = i % 2 == 0;
    arrived.push_back(entries.back().displayName);
  }
  for (int mode : {SortByInstallTime, SortBySize}) {
    std::vector<UninstallEntry> sorted = entries;
    SortUninstallEntries(sorted, mode);
    std::vector<std::wstring> expected;
    for (int pass = 0; pass < (mode == SortBySize ? 1 : 2); ++pass) {
      for (std::size_t i = 0; i < arrived.size(); ++i) {
        const bool dated = i % 2 == 1;
        if (mode == SortBySize || dated == (pass == 0)) expected.push_back(arrived[i]);
      }
    }
    EXPECT_EQ(Names(sorted), expected) << "mode " << mode;
  }
}

TEST(UninstallSortTest, EveryModeIsStrictAndStable) {
  struct Case {
    int mode;
    std::vector<std::wstring> order;
  };
  const std::vector<std::wstring> byTime = {L"c-new", L"\U0001F600emoji", L"\uFF21wide", L"a-mid",
                                            L"b-old", L"undated-1",       L"undated-2"};
  const std::vector<Case> cases = {
      {SortByInstallTime, byTime},
      // Ties keep the order they arrived in.
      {SortBySize,
       {L"b-old", L"\uFF21wide", L"\U0001F600emoji", L"c-new", L"undated-1", L"undated-2", L"a-mid"}},
      // By UTF-16 code units: a surrogate pair (0xD83D...) sorts before U+FF21.
      {SortByName,
       {L"a-mid", L"b-old", L"c-new", L"undated-1", L"undated-2", L"\U0001F600emoji", L"\uFF21wide"}},
      // Modes the page does not know sort as install time.
      {7, byTime},
      {-1, byTime},
  };
  for (const Case& c : cases) {
    std::vector<UninstallEntry> entries = Sample();
    SortUninstallEntries(entries, c.mode);
    EXPECT_EQ(Names(entries), c.order) << "mode " << c.mode;
    for (const UninstallEntry& a : entries) {
      EXPECT_EQ(CompareUninstallEntries(a, a, c.mode), 0) << "mode " << c.mode;
      for (const UninstallEntry& b : entries) {
        EXPECT_EQ(CompareUninstallEntries(a, b, c.mode) < 0, CompareUninstallEntries(b, a, c.mode) > 0)
            << "mode " << c.mode;
      }
    }
  }
}

TEST(UninstallSortTest, FiltersKeepListOrder) {
  std::vector<UninstallEntry> entries = Sample();
  entries[0].isResidual = true;
  entries[3].isRecent = true;
  entries[1].isBig = true;
  entries[4].isBig = true;
  struct Case {
    int code;
    std::wstring search;
    std::vector<std::wstring> kept;
  };
  const std::vector<Case> cases = {
      {-1, L"", Names(entries)},
      {0, L"", {}},
      {1, L"", {L"undated-1"}},
      {2, L"", {L"c-new"}},
      {3, L"", {L"b-old", L"\uFF21wide"}},
      {4, L"", {}},
      {-1, L"undated", {L"undated-1", L"undated-2"}},
      {-1, L"UNDATED", {}},  // case-sensitive
      {3, L"wide", {L"\uFF21wide"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Names(FilterUninstallEntries(entries, c.code, c.search)), c.kept) << c.code;
  }
}

}  // namespace
