#pragma once
// Polls until `condition` holds or about ten seconds have passed: for outcomes of detached work that sends no signal.

#include <chrono>
#include <thread>

namespace vztest {

template <typename Condition>
bool Eventually(Condition condition) {
  for (int i = 0; i < 2000 && !condition(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  return condition();
}

}  // namespace vztest
