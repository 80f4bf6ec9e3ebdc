/*
 * Checks DecideStartRole against a table of command lines and probe answers. It records which
 * probes ran, so each case confirms both the chosen role and that no probe after the deciding one
 * was called.
 */
#include "shell/start_role.h"

#include <string>

#include <gtest/gtest.h>

namespace {

// Answers of the probes: sibling takes the text, may go on without elevation, browser sub-process, main
// window exists. `asked` records which probes ran, in order.
struct Answers {
  bool siblingTakes, mayGoOn, subProcess, windowExists;
};

// The lambdas capture `answers` and `asked` by reference, so both must outlive the returned
// probes; within each loop turn below they do.
StartRoleProbes ProbesFor(const Answers& answers, std::string& asked) {
  return {[&](std::wstring_view) { asked += "s"; return answers.siblingTakes; },
          [&](std::wstring_view) { asked += "e"; return answers.mayGoOn; },
          [&] { asked += "b"; return answers.subProcess; },
          [&] { asked += "w"; return answers.windowExists; }};
}

TEST(StartRoleTest, DecidesInTheStartUpOrder) {
  struct Case { const wchar_t* commandLine; Answers answers; StartRole role; const char* asked; };
  // In the runserver case the sibling would accept and elevation would be refused, yet neither is
  // asked: only "bw" runs, and the existing main window decides.
  const Case cases[] = {
      {L"", {false, true, false, false}, StartRole::kUserInterface, "sebw"},
      {L"magnet:?xt=1", {true, true, false, false}, StartRole::kHandedToSibling, "s"},
      {L"x", {false, false, false, false}, StartRole::kElevationRefused, "se"},
      {L"x", {false, true, false, true}, StartRole::kSecondInstance, "sebw"},
      {L"x --no-sandbox --type=renderer", {true, false, true, false}, StartRole::kBrowserSubProcess, "b"},
      {L"prog runserver", {true, false, false, true}, StartRole::kSecondInstance, "bw"},
      {L"RUNSERVER", {true, true, false, false}, StartRole::kHandedToSibling, "s"},  // the switches are case-sensitive
  };
  for (const Case& c : cases) {
    std::string asked;
    EXPECT_EQ(DecideStartRole(c.commandLine, ProbesFor(c.answers, asked)), c.role) << c.commandLine;
    EXPECT_EQ(asked, c.asked) << c.commandLine;
  }
}

}  // namespace
