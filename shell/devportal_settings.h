#pragma once
// For tests and benchmarks of the program's windows: the product settings aimed at a devportal on loopback, every
// host (portal, client service, catalogue, pictures), the connectivity probe (`probe_path` on it) and the test CA;
// for tests that start the program as a process of its own, a copy of it with its settings file aimed the same way.

#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "devportal/portal_server.h"
#include "devportal/test_certificates.h"
#include "foundation/config/product_settings.h"

inline void AimProductSettingsAt(const devportal::PortalServer& portal, const std::string& probe_path = "/") {
  const std::wstring host = L"127.0.0.1:" + std::to_wstring(portal.TlsPort());
  using foundation::ProductSetting;
  for (ProductSetting setting : {ProductSetting::PortalHost, ProductSetting::ClientServiceHost,
                                 ProductSetting::CatalogueApiHost, ProductSetting::ImageHost}) {
    foundation::SetProductSettingOverride(setting, host);
  }
  foundation::SetProductSettingOverride(ProductSetting::ProbeUrl,
                                        L"https://" + host + std::wstring(probe_path.begin(), probe_path.end()));
  foundation::SetProductSettingOverride(ProductSetting::CaBundle, devportal::CertificateFile("ca.pem").wstring());
}

// The program in `folder`: the executable (a hard link where the file system allows one) and its browser runtime
// beside it.
inline void InstallProgramCopy(const std::filesystem::path& folder, const std::filesystem::path& program,
                               const std::filesystem::path& browser_runtime) {
  namespace fs = std::filesystem;
  fs::create_directories(folder);
  std::error_code linked;
  fs::create_hard_link(program, folder / program.filename(), linked);
  if (linked) fs::copy_file(program, folder / program.filename());
  fs::create_directory_symlink(browser_runtime, folder / "cef");
}

// The settings file of the program in `folder`, every host aimed at the devportal (at `port` when one is given),
// the probe at `probe_url`; `more` adds lines to the section.
inline void WriteProgramSettings(const std::filesystem::path& folder, const devportal::PortalServer& portal,
                                 const std::string& probe_url, int port = 0, const std::string& more = "") {
  const std::string host = "127.0.0.1:" + std::to_string(port != 0 ? port : portal.TlsPort());
  std::ofstream(folder / "dozuvazave.ini")
      << "[config]\r\nPortalHost=" << host << "\r\nClientServiceHost=" << host << "\r\nCatalogueApiHost=" << host
      << "\r\nImageHost=" << host << "\r\nProbeUrl=" << probe_url << "\r\nCaBundle="
      << devportal::CertificateFile("ca.pem").string() << "\r\n" << more;
}
