#pragma once
// Sets (or removes) an environment variable for the life of the object and puts the old value back after.
// The environment is process-wide and read without a lock: adding a variable while the process runs other threads
// fails the test (see process_threads.h).

#include <optional>
#include <string>

namespace vztest {

class ScopedEnv {
 public:
  // nullopt removes the variable.
  ScopedEnv(std::string name, std::optional<std::string> value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> previous_;
};

}  // namespace vztest
