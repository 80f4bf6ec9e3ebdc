#include "foundation/helpers/command_line_switch.h"

#include <gtest/gtest.h>

namespace {

TEST(GetCommandLineSwitch, FollowsTheCuttingStepsWithTheirQuirks) {
  struct Row {
    std::wstring name, commandLine, value;
  };
  const Row rows[] = {
      {L"-page", L"prog.exe -page=uninstall", L"uninstall"},
      {L"-download", L"prog.exe -download=123 -page=update", L"123"},
      {L"-page", L"prog.exe -download=123 -page=update", L"update"},
      {L"-page", L"prog.exe -download=123", L""},
      {L"-page", L"prog.exe -page uninstall", L" uninstal"},
      {L"-page", L"prog.exe -page=\"update\"", L"update\""},
      {L"-page", L"prog.exe -page=\"up date\" -x", L"up date\""},
      {L"-page", L"\"C:\\a b\\prog.exe\" -page=\"C:\\x-y\\z\"", L"C:\\x"},
      {L"-page", L"prog.exe -page", L""},
      {L"-page", L"prog.exe -page=", L""},
      // The closing-quote step: once the last character is gone, a blank and a quote still in the piece cost
      // it two more; a quote that the blank step already dropped leaves nothing for it to do.
      {L"-page", L"prog.exe -page=\"x\" \"y\" -z", L"x\" \""},
      {L"-page", L"prog.exe -page=\"a \"b\"", L"a "},
      {L"-page", L"prog.exe -page=\"x a \"", L"x a "},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(GetCommandLineSwitch(row.name, row.commandLine), row.value) << testing::PrintToString(row.commandLine);
  }
}

}  // namespace
