#include "devportal/packages/demo_package_routes.h"

#include <httplib.h>

#include "devportal/portal_server.h"

namespace devportal {

void RegisterDemoPackageRoutes(httplib::Server& server, const ServerOptions& /*options*/) {
  server.set_mount_point("/packages", VZ_DEMO_PACKAGE_DIR);
}

}  // namespace devportal
