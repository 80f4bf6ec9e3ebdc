/*
 * End-to-end tests of the regtool program: each test starts the built binary through
 * vztest::RunRegTool on a scratch Windows root and checks its exit code, standard output and
 * standard error against what reg prints. RunSteps plays a list of Step entries in order on one
 * root, so later steps see the hives that earlier steps wrote. Other tests write a Wine-format
 * user.reg directly with WriteDeepUserHive to check the 512-level depth limit and that a recursive
 * query streams its listing instead of holding it. Further cases cover VZ_WOW64 checking,
 * confirmation prompts, syntax errors and the two views of the machine hive.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/registry/regtool_runner.h"
#include "testing/file_helpers.h"
#include "testing/temp_dir.h"

namespace {

// One regtool call and what it must produce. Left empty, input gives the program end of input at
// once, and a confirmation prompt reads that as a refusal.
struct Step {
  std::vector<std::string> arguments;
  int exitCode;
  std::string out;  // exact standard output; "*" for any
  std::string err;  // a part of standard error; empty: none at all
  std::string input = {};
};

// Runs the steps in order on one Windows root that starts without hives.
void RunSteps(const std::vector<Step>& steps) {
  vztest::TempDir root;
  for (const Step& step : steps) {
    // SCOPED_TRACE makes every failure inside the loop name the arguments of the step that failed.
    std::string shown;
    for (const auto& a : step.arguments) shown += a + " ";
    SCOPED_TRACE(shown);
    const vztest::ToolRun run = vztest::RunRegTool(root.Host(), step.arguments, step.input);
    EXPECT_EQ(run.exitCode, step.exitCode);
    if (step.out != "*") {
      EXPECT_EQ(run.out, step.out);
    }
    // An empty err is strict: any stray warning on standard error fails the step.
    if (step.err.empty()) {
      EXPECT_EQ(run.err, "");
    } else {
      EXPECT_NE(run.err.find(step.err), std::string::npos) << run.err;
    }
  }
}

// kKey uses the short root name and a non-ASCII last key, so the UTF-8 arguments get exercised.
// kKeyLine is the same key as the output spells it, with the root written out.
const std::string kDone = "The operation completed successfully.\n";
const std::string kMissing = "ERROR: The system was unable to find the specified registry key or value.";
const std::string kKey = "HKCU\\Software\\Vz\\工具";
const std::string kKeyLine = "HKEY_CURRENT_USER\\Software\\Vz\\工具";

// Value names match regardless of case ("name" finds Name), and so do types (reg_qword). 2048
// prints as REG_DWORD 0x800, and the bytes 01ff print as 01FF. Without /s the key's subkeys follow
// its values as full key lines. With /s each listed key is followed by a blank line, which is why
// that listing ends with two newlines.
TEST(RegToolTest, AddedValuesOfEveryTypeQueryBackLikeReg) {
  RunSteps({
      {{"add", kKey, "/v", "Name", "/d", "演示 1", "/f"}, 0, kDone, ""},
      {{"add", kKey, "/v", "Count", "/t", "REG_DWORD", "/d", "2048", "/f"}, 0, kDone, ""},
      {{"add", kKey, "/v", "Big", "/t", "reg_qword", "/d", "0x100000000", "/f"}, 0, kDone, ""},
      {{"add", kKey, "/v", "Blob", "/t", "REG_BINARY", "/d", "01ff", "/f"}, 0, kDone, ""},
      {{"add", kKey, "/v", "Multi", "/t", "REG_MULTI_SZ", "/d", "a\\0b", "/f"}, 0, kDone, ""},
      {{"add", kKey, "/v", "Path", "/t", "REG_EXPAND_SZ", "/d", "%ProgramFiles%\\x", "/f"}, 0, kDone, ""},
      {{"add", kKey, "/ve", "/d", "def", "/f"}, 0, kDone, ""},
      {{"add", kKey + "\\Sub", "/f"}, 0, kDone, ""},
      {{"query", kKey, "/v", "name"}, 0, "\n" + kKeyLine + "\n    Name    REG_SZ    演示 1\n\n", ""},
      {{"query", kKey, "/ve"}, 0, "\n" + kKeyLine + "\n    (Default)    REG_SZ    def\n\n", ""},
      {{"query", "HKEY_CURRENT_USER\\Software\\Vz\\工具"},
       0,
       "\n" + kKeyLine +
           "\n    Name    REG_SZ    演示 1\n    Count    REG_DWORD    0x800\n"
           "    Big    REG_QWORD    0x100000000\n    Blob    REG_BINARY    01FF\n"
           "    Multi    REG_MULTI_SZ    a\\0b\n    Path    REG_EXPAND_SZ    %ProgramFiles%\\x\n"
           "    (Default)    REG_SZ    def\n\n" +
           kKeyLine + "\\Sub\n",
       ""},
      {{"query", "HKCU\\Software\\Vz", "/s"},
       0,
       "\nHKEY_CURRENT_USER\\Software\\Vz\n\n" + kKeyLine +
           "\n    Name    REG_SZ    演示 1\n    Count    REG_DWORD    0x800\n"
           "    Big    REG_QWORD    0x100000000\n    Blob    REG_BINARY    01FF\n"
           "    Multi    REG_MULTI_SZ    a\\0b\n    Path    REG_EXPAND_SZ    %ProgramFiles%\\x\n"
           "    (Default)    REG_SZ    def\n\n" +
           kKeyLine + "\\Sub\n\n",
       ""},
  });
}

// Keys print depth first in case-insensitive name order, not in the order they were created: alpha
// comes before Beta before 工具, and Sub follows its parent although Sub was added first. Adding
// alpha\Deep\Deeper creates alpha and Deep on the way, and they list with no values.
TEST(RegToolTest, QueryWithSubkeysWalksTheTreeDepthFirstInOrder) {
  const std::string vz = "HKEY_CURRENT_USER\\Software\\Vz";
  // With /s and /v, only keys that hold the value are printed. When no key holds it, the exit code
  // is 1 and standard output holds only the leading newline.
  RunSteps({
      {{"add", kKey + "\\Sub", "/v", "Name", "/d", "下", "/f"}, 0, kDone, ""},
      {{"add", kKey, "/v", "Name", "/d", "上", "/f"}, 0, kDone, ""},
      {{"add", "HKCU\\Software\\Vz\\alpha\\Deep\\Deeper", "/v", "Other", "/d", "x", "/f"}, 0, kDone, ""},
      {{"add", "HKCU\\Software\\Vz\\Beta", "/f"}, 0, kDone, ""},
      {{"query", "HKCU\\Software\\Vz", "/s"},
       0,
       "\n" + vz + "\n\n" + vz + "\\alpha\n\n" + vz + "\\alpha\\Deep\n\n" + vz +
           "\\alpha\\Deep\\Deeper\n    Other    REG_SZ    x\n\n" + vz + "\\Beta\n\n" + kKeyLine +
           "\n    Name    REG_SZ    上\n\n" + kKeyLine + "\\Sub\n    Name    REG_SZ    下\n\n",
       ""},
      {{"query", "HKCU\\Software\\Vz", "/s", "/v", "name"},
       0,
       "\n" + kKeyLine + "\n    Name    REG_SZ    上\n\n" + kKeyLine + "\\Sub\n    Name    REG_SZ    下\n\n",
       ""},
      {{"query", "HKCU\\Software\\Vz", "/s", "/v", "Missing"}, 1, "\n", kMissing},
  });
}

// A user hive with chains of keys below Software\<top>: `chains` of them, each `levels` deep below the hive's root,
// named with `nameLength` letters. Only the deepest key of each chain is written; Wine leaves the keys above out
// too.
void WriteDeepUserHive(const std::string& root, const std::string& top, int chains, int levels, int nameLength) {
  // Writes the text hive format, in which each backslash inside a key path is doubled. Example:
  // top "Top", chains 1, levels 6 and nameLength 2 give the single key Software\Top\c0\ee\ff\gg,
  // since levels 4 to 6 use 'a' + level % 26. That key holds Level=1.
  std::string hive = "WINE REGISTRY Version 2\n;; All keys relative to REGISTRY\\\\User\\\\S-1-5-21-0-0-0-1000\n\n";
  for (int chain = 0; chain < chains; ++chain) {
    std::string path = "Software\\\\" + top + "\\\\c" + std::to_string(chain);
    // Software, top and cN fill levels 1 to 3, so the loop adds the names for levels 4 up to
    // levels, and the deepest key sits exactly at depth levels.
    for (int level = 4; level <= levels; ++level) {
      path.append("\\\\").append(static_cast<std::size_t>(nameLength), static_cast<char>('a' + level % 26));
    }
    hive += "[" + path + "] 1700000000\n\"Level\"=dword:00000001\n\n";
  }
  vztest::WriteBytes(root + "/user.reg", hive);
}

// Counts key header lines in a query listing. The first match may sit anywhere, and each later one
// must follow a newline. Value lines start with spaces and are never counted.
std::size_t KeyLines(const std::string& out) {
  std::size_t lines = 0;
  for (std::size_t at = out.find("HKEY_CURRENT_USER"); at != std::string::npos;
       at = out.find("\nHKEY_CURRENT_USER", at + 1)) {
    ++lines;
  }
  return lines;
}

TEST(RegToolTest, KeysDeeperThanWindowsAllowsAreRefused) {
  vztest::TempDir root;
  // One chain that reaches level 514: Software (1), Deep (2), c0 (3), then one name per level.
  WriteDeepUserHive(root.Host(), "Deep", 1, 514, 1);
  // Names the key at level 512: c0 is level 3, and the loop appends levels 4 to 512 with the same
  // letters WriteDeepUserHive chose.
  std::string level512 = "HKCU\\Software\\Deep\\c0";
  // Appends: GCC 12 -Wrestrict misreads "\\" + std::string.
  for (int level = 4; level <= 512; ++level) level512.append("\\").append(1, static_cast<char>('a' + level % 26));
  std::string level513 = level512;
  // 513 % 26 is 19, so level 513 is the letter t, matching the hive's key at that depth.
  level513.append("\\").append(1, static_cast<char>('a' + 513 % 26));

  // The recursive query still lists each key from Deep (level 2) down to level 512, which makes
  // 511 lines, but it exits with 1 and reports what it left out.
  vztest::ToolRun tree = vztest::RunRegTool(root.Host(), {"query", "HKCU\\Software\\Deep", "/s"});
  EXPECT_EQ(tree.exitCode, 1);
  EXPECT_EQ(KeyLines(tree.out), 511u);  // levels 2 to 512
  EXPECT_NE(tree.err.find("1 key(s) lie deeper than the 512 levels"), std::string::npos) << tree.err;

  // A key at exactly level 512 stays readable.
  EXPECT_EQ(vztest::RunRegTool(root.Host(), {"query", level512}).exitCode, 0);
  // Querying, creating and deleting at level 513 are each refused with the depth message and exit
  // code 1.
  for (const auto& arguments : std::vector<std::vector<std::string>>{
           {"query", level513}, {"add", level513, "/v", "x", "/d", "y", "/f"}, {"delete", level513, "/f"}}) {
    const vztest::ToolRun run = vztest::RunRegTool(root.Host(), arguments);
    EXPECT_EQ(run.exitCode, 1) << arguments[0];
    EXPECT_NE(run.err.find("deeper than the 512 levels"), std::string::npos) << arguments[0] << ": " << run.err;
  }
}

// Chains 510 levels deep with names of 80 letters: each chain's key lines add up to some 81 * 510² / 2 bytes (10 MB)
// from 41 KB of hive. Listing three chains instead of one writes 20 MB more and must not take 20 MB more memory.
TEST(RegToolTest, QueryWithSubkeysStreamsATreeLargerThanItsMemory) {
  constexpr int kLevels = 510;
  constexpr int kNameLength = 80;
  // With integer division this is 81 * 510 * 510 / 2 / 1024 = 10287 KB, the expected key-line
  // output of one chain.
  constexpr long kChainKb = static_cast<long>(kNameLength + 1) * kLevels * kLevels / 2 / 1024;
  struct Listing {
    long outputKb;
    long peakMemoryKb;
  };
  // Each listing gets its own root. Standard output goes to a file, so the test process never
  // holds the listing in ToolRun::out.
  const auto list = [&](int chains) {
    vztest::TempDir root;
    WriteDeepUserHive(root.Host(), "Wide", chains, kLevels, kNameLength);
    vztest::ToolOptions options;
    options.outputFile = root.Host("listed.txt");
    // A sanitizer build keeps freed memory aside for a while; that is not what is measured here.
    const char* asan = std::getenv("ASAN_OPTIONS");
    // Any ASAN_OPTIONS already set is kept, and the quarantine limit is appended after a colon.
    options.environment.push_back(std::string("ASAN_OPTIONS=") + (asan != nullptr ? std::string(asan) + ":" : "") +
                                  "quarantine_size_mb=1");
    const vztest::ToolRun run = vztest::RunRegTool(root.Host(), {"query", "HKCU\\Software\\Wide", "/s"}, options);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    return Listing{static_cast<long>(std::filesystem::file_size(options.outputFile) / 1024), run.peakMemoryKb};
  };
  const Listing one = list(1);
  const Listing three = list(3);
  // The floors allow 10% slack: more than 9258 KB for one chain, and more than 27774 KB for three.
  EXPECT_GT(one.outputKb, kChainKb * 9 / 10);
  EXPECT_GT(three.outputKb, 3 * kChainKb * 9 / 10);
  // Memory growth must stay under a quarter of output growth: with some 20 MB more output, that
  // means under about 5 MB more memory.
  EXPECT_LT(three.peakMemoryKb - one.peakMemoryKb, (three.outputKb - one.outputKb) / 4)
      << "peak memory " << one.peakMemoryKb << " KB, then " << three.peakMemoryKb << " KB";
}

// An invalid VZ_WOW64 fails the call with exit code 1 and empty output, and user.reg is never
// created. A valid "64,no-iswow64" on the same root then succeeds.
TEST(RegToolTest, AWrongMachineSettingIsRefusedBeforeAnythingChanges) {
  vztest::TempDir root;
  vztest::ToolOptions wrong;
  // Set through options.environment, this value overrides any VZ_WOW64 the test process inherited.
  wrong.environment = {"VZ_WOW64=32on63"};
  const vztest::ToolRun refused = vztest::RunRegTool(root.Host(), {"add", kKey, "/v", "Name", "/d", "x", "/f"}, wrong);
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_EQ(refused.out, "");
  EXPECT_NE(refused.err.find("VZ_WOW64=\"32on63\" is not one of 32on64, 64 or 32"), std::string::npos) << refused.err;
  EXPECT_FALSE(std::filesystem::exists(root.Host("user.reg")));

  vztest::ToolOptions right;
  right.environment = {"VZ_WOW64=64,no-iswow64"};
  EXPECT_EQ(vztest::RunRegTool(root.Host(), {"add", kKey, "/v", "Name", "/d", "x", "/f"}, right).exitCode, 0);
}

// Deleting a key removes its subkeys too (Sub\Deeper goes), while the parent stays, now listed
// with neither values nor subkeys. Deleting what is already gone exits with 1, prints nothing on
// standard output, and reports the missing key or value.
TEST(RegToolTest, DeletesValuesAndWholeKeysAndReportsWhatIsMissing) {
  RunSteps({
      {{"add", kKey + "\\Sub\\Deeper", "/v", "x", "/d", "1", "/f"}, 0, kDone, ""},
      {{"add", kKey, "/v", "Name", "/d", "n", "/f"}, 0, kDone, ""},
      {{"delete", kKey, "/v", "Name", "/f"}, 0, kDone, ""},
      {{"query", kKey, "/v", "Name"}, 1, "", kMissing},
      {{"delete", kKey, "/v", "Name", "/f"}, 1, "", kMissing},
      {{"delete", kKey, "/f"}, 0, kDone, ""},
      {{"query", kKey + "\\Sub\\Deeper"}, 1, "", kMissing},
      {{"query", "HKCU\\Software\\Vz"}, 0, "\nHKEY_CURRENT_USER\\Software\\Vz\n", ""},
      {{"delete", kKey, "/f"}, 1, "", kMissing},
  });
}

// Without /f, adding a new value asks nothing, but overwriting asks on standard error. "no" keeps
// the old data and exits with 1; "yes" writes the new data and exits with 0. A delete given no
// input meets end of input, which counts as no, so the value survives.
TEST(RegToolTest, AsksBeforeOverwritingOrDeletingWithoutForce) {
  RunSteps({
      {{"add", kKey, "/v", "Name", "/d", "first"}, 0, kDone, ""},
      {{"add", kKey, "/v", "Name", "/d", "second"}, 1, "", "overwrite(Yes/No)?", "no\n"},
      {{"query", kKey, "/v", "Name"}, 0, "\n" + kKeyLine + "\n    Name    REG_SZ    first\n\n", ""},
      {{"add", kKey, "/v", "Name", "/d", "third"}, 0, kDone, "overwrite(Yes/No)?", "yes\n"},
      {{"delete", kKey}, 1, "", "(Yes/No)?", ""},
      {{"query", kKey, "/v", "Name"}, 0, "\n" + kKeyLine + "\n    Name    REG_SZ    third\n\n", ""},
  });
}

// Each malformed call exits with 1 and a message on standard error, and the final query shows that
// kKey was never created. 4294967296 is 2^32, one more than a REG_DWORD holds. "abc" has an odd
// number of hex digits, so it cannot form whole bytes.
TEST(RegToolTest, WrongArgumentsFailWithAMessage) {
  RunSteps({
      {{"query"}, 1, "", "Invalid syntax"},
      {{"frobnicate", "HKCU\\Software"}, 1, "", "Invalid syntax"},
      {{"query", "HKXX\\Software"}, 1, "", "Invalid syntax"},
      {{"query", "HKCU\\Software", "/v"}, 1, "", "Invalid syntax"},
      {{"query", "HKCU\\Software", "/v", "a", "/ve"}, 1, "", "Invalid syntax"},
      {{"query", "HKCU\\Software", "/t", "REG_SZ"}, 1, "", "Invalid syntax"},
      {{"add", kKey, "/v", "n", "/t", "REG_DWORD", "/d", "4294967296", "/f"}, 1, "", "Invalid data"},
      {{"add", kKey, "/v", "n", "/t", "REG_BINARY", "/d", "abc", "/f"}, 1, "", "Invalid data"},
      {{"add", kKey, "/v", "n", "/t", "REG_FANCY", "/f"}, 1, "", "Invalid type"},
      {{"delete", "HKCU", "/f"}, 1, "", "root"},
      {{"query", kKey}, 1, "", kMissing},
  });
}

// Without /reg, the add lands in the view that /reg:32 lists, while /reg:64 sees only Demo64. The
// 64-bit view still reaches Demo32 through the explicit Wow6432Node path, where the 32-bit view
// stored it.
TEST(RegToolTest, ViewsOfTheMachineHive) {
  const std::string uninstall = "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
  RunSteps({
      {{"add", uninstall + "\\Demo32", "/v", "DisplayName", "/d", "32", "/f"}, 0, kDone, ""},
      {{"add", uninstall + "\\Demo64", "/v", "DisplayName", "/d", "64", "/f", "/reg:64"}, 0, kDone, ""},
      {{"query", uninstall, "/reg:32"},
       0,
       "\nHKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\n"
       "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Demo32\n",
       ""},
      {{"query", uninstall, "/reg:64"},
       0,
       "\nHKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\n"
       "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Demo64\n",
       ""},
      {{"query", "HKLM\\Software\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Demo32", "/v",
        "DisplayName", "/reg:64"},
       0,
       "*",
       ""},
  });
}

}  // namespace
