// Environment variables of the test process changed for one scope and put back after it.
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <string>

namespace vnt::testing {

// Sets `name` to `value` (or with nullptr removes it) until destroyed, then restores what was
// there before, including its absence. Not for tests that run threads reading the variable.
class ScopedEnv {
 public:
  ScopedEnv(std::string name, const char* value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> saved_;
};

// HOME pointed at `home` for the life of the object.
class ScopedHome {
 public:
  explicit ScopedHome(const std::filesystem::path& home) : home_("HOME", home.c_str()) {}

 private:
  ScopedEnv home_;
};

// The process's umask set to `mask` until destroyed, then restored. Process-wide: not for
// tests that run threads creating files meanwhile.
class ScopedUmask {
 public:
  explicit ScopedUmask(mode_t mask) : saved_(::umask(mask)) {}
  ~ScopedUmask() { ::umask(saved_); }
  ScopedUmask(const ScopedUmask&) = delete;
  ScopedUmask& operator=(const ScopedUmask&) = delete;

 private:
  mode_t saved_;
};

}  // namespace vnt::testing
