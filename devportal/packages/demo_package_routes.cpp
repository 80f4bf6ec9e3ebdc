/*
 * Hands the /packages/ prefix, the build's demo package folder and the server root to
 * RegisterStaticFolder, which does all the serving.
 */
#include "devportal/packages/demo_package_routes.h"

#include <httplib.h>

#include "devportal/portal_server.h"
#include "devportal/static_files.h"

namespace devportal {

void RegisterDemoPackageRoutes(httplib::Server& server, const ServerOptions& options) {
  RegisterStaticFolder(server, "/packages/", VZ_DEMO_PACKAGE_DIR, options.root);
}

}  // namespace devportal
