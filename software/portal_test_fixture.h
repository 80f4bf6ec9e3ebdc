#pragma once
// Tests of the scan against the devportal over TLS: one devportal with the catalogue and the avoid list for the
// test binary, the client's machine id loaded once, and for each test a fresh program folder and Windows root
// laid out like a Wine prefix for the user "tester" (the Start Menu and Desktop folders exist).

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "devportal/portal_server.h"
#include "testing/fake_program.h"

namespace software {

class PortalTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite();
  static void TearDownTestSuite();
  void SetUp() override;
  void TearDown() override;

  // Host path of C:\<relative>.
  std::string DriveC(const std::string& relative) const { return program_->DriveCHost(relative); }
  // The report bodies the catalogue received, oldest first.
  static std::vector<std::string> ReportBodies();
  static std::vector<std::string> SoftInfoBodies();

  static constexpr const char* kCommonPrograms = "ProgramData/Microsoft/Windows/Start Menu/Programs";
  static constexpr const char* kUserPrograms = "users/tester/AppData/Roaming/Microsoft/Windows/Start Menu/Programs";
  static constexpr const char* kDesktop = "users/tester/Desktop";

  std::unique_ptr<vztest::FakeProgramFolder> program_;
  static std::unique_ptr<devportal::PortalServer> portal_;
};

}  // namespace software
