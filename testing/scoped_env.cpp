/*
 * The constructor copies the old value before changing anything, and the destructor hands that
 * copy back to Apply, which removes the variable when there was none before.
 */
#include "testing/scoped_env.h"

#include <cstdlib>

#include "testing/process_threads.h"

namespace vztest {
namespace {

void Apply(const std::string& name, const std::optional<std::string>& value) {
  // Only creating a new variable runs the thread check; overwriting or removing one does not.
  if (value && std::getenv(name.c_str()) == nullptr) ExpectNoOtherThreads(name);
  if (value) {
    ::setenv(name.c_str(), value->c_str(), 1);
  } else {
    ::unsetenv(name.c_str());
  }
}

}  // namespace

ScopedEnv::ScopedEnv(std::string name, std::optional<std::string> value) : name_(std::move(name)) {
  if (const char* old = std::getenv(name_.c_str())) previous_ = old;
  Apply(name_, value);
}

ScopedEnv::~ScopedEnv() { Apply(name_, previous_); }

}  // namespace vztest
