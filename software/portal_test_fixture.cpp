/*
 * Runs one TLS portal per test suite and gives each test fresh state for scans against it.
 * SetUpTestSuite initialises curl, loads the client's ini settings from a temporary program
 * folder, and starts the portal with the catalogue and avoid-list routes. SetUp creates a new
 * program folder with the Start Menu and Desktop folders, clears the portal's recorded calls, and
 * points the product settings at the portal's TLS port and test CA. ReportBodies and
 * SoftInfoBodies filter the recorded catalogue calls by request path.
 */
#include "software/portal_test_fixture.h"

#include <filesystem>

#include "devportal/catalogue/avoid_list_routes.h"
#include "devportal/catalogue/catalogue_routes.h"
#include "devportal/test_certificates.h"
#include "foundation/config/product_settings.h"
#include "foundation/net/curl_global.h"
#include "platform/registry/registry.h"
#include "platform/shellfolders/prefix_layout.h"
#include "platform/sysinfo/fake_sysfs.h"
#include "platform/text/text.h"
#include "service/client_service.h"
#include "testing/file_helpers.h"

namespace software {

std::unique_ptr<devportal::PortalServer> PortalTest::portal_;

void PortalTest::SetUpTestSuite() {
  // An assertion failure stops set-up here, so the portal is not started when curl cannot
  // initialise.
  ASSERT_TRUE(CurlGlobalInit());
  {
    // The catalogue requests carry the machine id; it is read once per process.
    vztest::FakeProgramFolder program;
    // These exist only for the block because the settings are loaded once and the temporary
    // folders are then discarded.
    platform::sysinfo::FakeSysfs sysfs;
    vztest::WriteBytes(program.ProgramHost("dozuvazave.ini"), "[config]\r\nuuid=scanTestMachine01\r\n");
    ASSERT_TRUE(service::CClientService::Instance().LoadIniSettings());
  }
  devportal::ServerOptions options = devportal::LoopbackOptions();
  options.plainPort = -1;
  portal_ = std::make_unique<devportal::PortalServer>(options);
  portal_->AddRoutes(devportal::RegisterCatalogueRoutes);
  portal_->AddRoutes(devportal::RegisterAvoidListRoutes);
  ASSERT_TRUE(portal_->Start());
}

void PortalTest::TearDownTestSuite() { portal_.reset(); }

void PortalTest::SetUp() {
  program_ = std::make_unique<vztest::FakeProgramFolder>();
  platform::shellfolders::SetPrefixLayoutConfig({.userName = L"tester"});
  platform::registry::ResetWow64Config();
  // The user Programs folder is created implicitly as the parent of Startup.
  for (const char* folder : {kCommonPrograms, kDesktop}) std::filesystem::create_directories(DriveC(folder));
  std::filesystem::create_directories(DriveC(std::string(kUserPrograms) + "/Startup"));
  // The recorded calls and requests are cleared for each test, so ReportBodies and SoftInfoBodies
  // see only this test's traffic.
  devportal::ClearCatalogueCalls();
  devportal::ClearAvoidListRequests();
  const std::wstring host = platform::text::Utf8ToWide("127.0.0.1:" + std::to_string(portal_->TlsPort()));
  foundation::SetProductSettingOverride(foundation::ProductSetting::CatalogueApiHost, host);
  foundation::SetProductSettingOverride(foundation::ProductSetting::PortalHost, host);
  foundation::SetProductSettingOverride(foundation::ProductSetting::CaBundle,
                                        devportal::CertificateFile("ca.pem").wstring());
}

void PortalTest::TearDown() {
  // Overrides and the layout are reset before the program folder is removed, reversing SetUp.
  foundation::ClearProductSettingOverrides();
  platform::shellfolders::ResetPrefixLayoutConfig();
  program_.reset();
}

std::vector<std::string> PortalTest::ReportBodies() {
  std::vector<std::string> bodies;
  for (const devportal::CatalogueCall& call : devportal::CatalogueCalls()) {
    // Bodies keep the order in which the calls were recorded; other paths are skipped.
    if (call.path == "/halvoDown/reportGuanjiaSoftError.jhtml") bodies.push_back(call.body);
  }
  return bodies;
}

std::vector<std::string> PortalTest::SoftInfoBodies() {
  std::vector<std::string> bodies;
  for (const devportal::CatalogueCall& call : devportal::CatalogueCalls()) {
    if (call.path == "/halvoDown/GetSoftInfo.jhtml") bodies.push_back(call.body);
  }
  return bodies;
}

}  // namespace software
