#pragma once

#include <cstdint>

namespace platform {

// Sleep: 0 gives the rest of the time slice to other threads; kInfinite never returns.
void Sleep(std::uint32_t ms);

}  // namespace platform
