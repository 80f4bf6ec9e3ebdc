#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/registry/regtool_runner.h"
#include "testing/file_helpers.h"
#include "testing/temp_dir.h"

namespace {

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
    std::string shown;
    for (const auto& a : step.arguments) shown += a + " ";
    SCOPED_TRACE(shown);
    const vztest::ToolRun run = vztest::RunRegTool(root.Host(), step.arguments, step.input);
    EXPECT_EQ(run.exitCode, step.exitCode);
    if (step.out != "*") {
      EXPECT_EQ(run.out, step.out);
    }
    if (step.err.empty()) {
      EXPECT_EQ(run.err, "");
    } else {
      EXPECT_NE(run.err.find(step.err), std::string::npos) << run.err;
    }
  }
}

const std::string kDone = "The operation completed successfully.\n";
const std::string kMissing = "ERROR: The system was unable to find the specified registry key or value.";
const std::string kKey = "HKCU\\Software\\Vz\\工具";
const std::string kKeyLine = "HKEY_CURRENT_USER\\Software\\Vz\\工具";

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
      {{"query", "HKCU\\Software\\Vz", "/s"}, 0, "*", ""},
  });
}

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
