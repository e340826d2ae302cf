/*
 * Sets or removes one environment variable for an object's lifetime, then restores the earlier
 * value, or removes the variable if it had none.
 */
#include "vantorel/testing/scoped_env.h"

#include <cstdlib>

namespace vnt::testing {

ScopedEnv::ScopedEnv(std::string name, const char* value) : name_(std::move(name)) {
  if (const char* old = std::getenv(name_.c_str())) saved_ = old;
  if (value)
    ::setenv(name_.c_str(), value, 1);
  else
    ::unsetenv(name_.c_str());
}

ScopedEnv::~ScopedEnv() {
  if (saved_)
    ::setenv(name_.c_str(), saved_->c_str(), 1);
  else
    ::unsetenv(name_.c_str());
}

}  // namespace vnt::testing
