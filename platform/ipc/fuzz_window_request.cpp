#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/ipc/window_endpoint.h"

namespace {

// One open window; every call checks that it was reached only with what a well-formed record can carry.
class OneWindow : public platform::ipc::WindowEndpointDelegate {
 public:
  std::vector<platform::ipc::WindowInfo> TopLevelWindows() override {
    return {{42, L"DovuVoziduz", L"澄川软件管家"}};
  }
  bool PostToWindow(std::uint64_t handle, unsigned, std::uint64_t, std::int64_t,
                    const std::optional<std::wstring>& text) override {
    if (text && text->size() > (1u << 20)) __builtin_trap();
    return handle == 42;
  }
  std::int64_t SendToWindow(std::uint64_t handle, unsigned, std::uint64_t wParam, std::int64_t) override {
    return handle == 42 ? static_cast<std::int64_t>(wParam) : 0;
  }
  bool Activate(std::uint64_t handle) override { return handle == 42; }
  bool IsWindow(std::uint64_t handle) override { return handle == 42; }
};

}  // namespace

// A record from another process, as the endpoint receives it after the length prefix: it is answered or
// refused, never read past its end.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  OneWindow window;
  platform::ipc::WireBuffer request(std::string(reinterpret_cast<const char*>(data), size));
  (void)platform::ipc::AnswerWindowRequest(window, request);
  return 0;
}
