#pragma once
// A test fixture: the devportal's client service on loopback over TLS, and a client object aimed at it and
// trusting the devportal's test CA.

#include <gtest/gtest.h>

#include <string>

#include "devportal/portal_server.h"
#include "devportal/service/client_service_routes.h"
#include "devportal/test_certificates.h"
#include "service/client_service.h"
#include "testing/fake_program.h"
#include "testing/scoped_env.h"

namespace service::testing {

// A program folder and a runtime folder of the test's own, in place before the client object is made, so its
// settings file, its updater and its locks never touch the build folder or another test's.
struct ProgramFolderFirst {
  vztest::FakeProgramFolder program_;
  vztest::ScopedEnv runtime_{"VZ_RUNTIME_DIR", program_.root().Host("run")};
};

class DevportalClientTest : protected ProgramFolderFirst, public ::testing::Test {
 protected:
  void SetUp() override {
    devportal::ClearClientServiceCalls();
    server_.AddRoutes(devportal::RegisterClientServiceRoutes);
    ASSERT_TRUE(server_.Start());
    client_.LoadIniSettings();
    Aim("");
  }
  void TearDown() override { server_.Stop(); }

  // The client at the well-behaved service (empty mode) or at one of its misbehaving modes.
  void Aim(const std::string& mode) {
    client_.Request().SetBaseAddress(server_.TlsUrl(mode.empty() ? "/" : "/mode/" + mode + "/"));
    client_.Request().SetCaBundleFile(devportal::CertificateFile("ca.pem").string());
  }

  devportal::PortalServer server_{devportal::LoopbackOptions()};
  CClientService client_;
};

}  // namespace service::testing
