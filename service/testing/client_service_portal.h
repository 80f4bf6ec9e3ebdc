#pragma once
// For test suites whose code talks to the process-wide client object: the devportal's client service on loopback
// over TLS, serving the files of a temporary folder of its own, and the client object (with the product's CA
// setting) aimed at it.

#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <system_error>

#include "devportal/portal_server.h"
#include "devportal/service/client_service_routes.h"
#include "devportal/test_certificates.h"
#include "foundation/config/product_settings.h"
#include "service/client_service.h"

namespace service::testing {

class ClientServicePortal {
 public:
  explicit ClientServicePortal(const std::string& folder_prefix)
      : root_(std::filesystem::temp_directory_path() / (folder_prefix + std::to_string(std::random_device{}()))) {
    std::filesystem::create_directories(root_);
    devportal::ServerOptions options = devportal::LoopbackOptions();
    options.root = root_;
    server_ = std::make_unique<devportal::PortalServer>(options);
    server_->AddRoutes(devportal::RegisterClientServiceRoutes);
  }
  ClientServicePortal(const ClientServicePortal&) = delete;
  ClientServicePortal& operator=(const ClientServicePortal&) = delete;
  ~ClientServicePortal() {
    server_.reset();
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }

  bool Start() { return server_->Start(); }
  // Points the client object and the product's CA setting here, and forgets the calls heard so far.
  void AimClientService() const {
    foundation::SetProductSettingOverride(foundation::ProductSetting::CaBundle,
                                          devportal::CertificateFile("ca.pem").wstring());
    CClientService& client = CClientService::Instance();
    client.Request().SetBaseAddress(server_->TlsUrl("/"));
    client.Request().SetCaBundleFile(devportal::CertificateFile("ca.pem").string());
    devportal::ClearClientServiceCalls();
  }

  const std::filesystem::path& root() const { return root_; }
  std::string TlsUrl(const std::string& path) const { return server_->TlsUrl(path); }

 private:
  std::filesystem::path root_;
  std::unique_ptr<devportal::PortalServer> server_;
};

}  // namespace service::testing
