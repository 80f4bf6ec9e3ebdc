#pragma once
// The demo catalogue's packages: the real Windows installers the build makes from downloads/testdata/installers
// (NSIS installers and a Windows Installer package), served under /packages/<name> with their lengths, so the
// program's size query, download and install step can be tried against the devportal. They are served as any file
// of the root is (ranges, validators); a name they lack is looked up in the root's own packages/ folder. A build
// without makensis or wixl serves what it has.

namespace httplib {
class Server;
}

namespace devportal {

struct ServerOptions;

void RegisterDemoPackageRoutes(httplib::Server& server, const ServerOptions& options);

}  // namespace devportal
