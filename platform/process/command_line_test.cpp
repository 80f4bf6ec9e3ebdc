/*
 * Checks the Windows command-line splitting rules against table cases. The program name follows
 * its own rule: quotes only group and backslashes are plain. The arguments after it follow the
 * backslash-and-quote rules. A last test builds a line from awkward arguments and expects
 * SplitCommandLine to return every one of them unchanged.
 */
#include "platform/process/command_line.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

using Args = std::vector<std::wstring>;

// Each case is a whole command line, and the first expected element is the program name. The name
// is empty when the line starts with a blank, and an empty line gives no element at all.
TEST(SplitCommandLine, ProgramNameRule) {
  struct Case {
    std::wstring line;
    Args expected;
  };
  const Case cases[] = {
      {LR"("C:\Program Files\App\setup.exe" /S)", {LR"(C:\Program Files\App\setup.exe)", L"/S"}},
      {LR"(C:\a\"b c)", {LR"(C:\a\"b)", L"c"}},         // unquoted: quotes in the name are kept
      {LR"("C:\dir\\" x)", {LR"(C:\dir\\)", L"x"}},     // quoted: backslashes are plain
      {LR"("a b"c d)", {L"a b", L"c", L"d"}},            // the next argument starts right after the quote
      {LR"("never closed)", {L"never closed"}},
      {L" a b", {L"", L"a", L"b"}},                      // a leading blank: empty program name
      {L"prog   ", {L"prog"}},
      {L"prog\targ", {L"prog", L"arg"}},
      {L"", {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SplitCommandLine(c.line), c.expected) << c.line;
  }
}

TEST(SplitCommandLine, ArgumentRules) {
  struct Case {
    std::wstring parameters;
    Args expected;
  };
  const Case cases[] = {
      {LR"("abc" d e)", {L"abc", L"d", L"e"}},
      {LR"(a\\\b d"e f"g h)", {LR"(a\\\b)", L"de fg", L"h"}},
      {LR"(a\\\"b c d)", {LR"(a\"b)", L"c", L"d"}},
      {LR"(a\\\\"b c" d e)", {LR"(a\\b c)", L"d", L"e"}},
      {LR"(a"b"" c d)", {LR"(ab")", L"c", L"d"}},        // "" inside quotes: a quote, and quoting ends
      {LR"("""")", {LR"(")"}},
      {LR"("" x "")", {L"", L"x", L""}},                 // empty quoted arguments count
      {LR"(/dir="C:\A B\" next)", {LR"(/dir=C:\A B" next)"}},  // the classic trailing-backslash trap
      {LR"(/dir="C:\A B\\" next)", {LR"(/dir=C:\A B\)", L"next"}},
      {L"  spaced   out  ", {L"spaced", L"out"}},
      {L"trailing\\\\", {L"trailing\\\\"}},
      {L"中文 参数", {L"中文", L"参数"}},
      {L"", {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SplitCommandLineArguments(c.parameters), c.expected) << c.parameters;
    // The same parameters placed after a program name must split the same way, so once the name is
    // dropped both splitters are shown to share the argument rules.
    Args whole = SplitCommandLine(L"prog " + c.parameters);
    whole.erase(whole.begin());
    EXPECT_EQ(whole, c.expected) << c.parameters;
  }
}

// Empty arguments, lone quotes, tabs and trailing backslashes are included because each needs
// quoting or escaping for the split to return it exactly.
TEST(QuoteCommandLineArgument, SplitsBackUnchanged) {
  const Args arguments = {
      L"", L"plain", L"a b", L"a\"b", L"a\\", L"a\\\\\"", L"\\\"", L"C:\\dir with space\\", L"\"", L"tab\there",
      L"--rpc-secret=x y", L"ends with\\\\",
  };
  const std::wstring line = BuildCommandLine(L"C:\\Program Files\\p.exe", arguments);
  Args expected = arguments;
  expected.insert(expected.begin(), L"C:\\Program Files\\p.exe");
  EXPECT_EQ(SplitCommandLine(line), expected) << line;
  EXPECT_EQ(QuoteCommandLineArgument(L"plain"), L"plain");
  // Inside quotes a trailing backslash is doubled. Otherwise it would escape the closing quote and
  // swallow what follows, as the /dir case in ArgumentRules shows.
  EXPECT_EQ(QuoteCommandLineArgument(L"C:\\A B\\"), L"\"C:\\A B\\\\\"");
}

}  // namespace
}  // namespace platform
