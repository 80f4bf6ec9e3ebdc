#pragma once
// For tests and benchmarks of the program's windows: the product settings aimed at a devportal on loopback, every
// host (portal, client service, catalogue, pictures), the connectivity probe (`probe_path` on it) and the test CA.

#include <string>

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
