/*
 * Records where a headless host is each time it becomes mapped, and keeps the process-wide host
 * factory. The factory defaults to a headless one, and setting null restores a fresh headless one,
 * so GetWindowHostFactory always has an object to return.
 */
#include "kit/windows/headless_host.h"

#include <utility>

namespace kit {

void HeadlessHost::SetMapped(bool mapped) {
  // Only an unmapped-to-mapped change records, so repeated SetMapped(true) adds nothing.
  if (mapped && !mapped_) mapped_at_.push_back(rect_);
  mapped_ = mapped;
}

std::unique_ptr<WindowHost> HeadlessHostFactory::CreateHost(ui::WindowImplBase&, const HostWindowOptions& options) {
  return std::make_unique<HeadlessHost>(options);
}

namespace {
std::shared_ptr<WindowHostFactory>& CurrentFactory() {
  static std::shared_ptr<WindowHostFactory> factory = std::make_shared<HeadlessHostFactory>();
  return factory;
}
}  // namespace

void SetWindowHostFactory(std::shared_ptr<WindowHostFactory> factory) {
  CurrentFactory() = factory ? std::move(factory) : std::make_shared<HeadlessHostFactory>();
}

WindowHostFactory& GetWindowHostFactory() { return *CurrentFactory(); }

}  // namespace kit
