// Test doubles that only record: the window's events and an installer.
#pragma once

#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "vantorel/testing/testing.h"
#include "vantorel/updates/updates.h"

namespace vnt::updates::testing {

// Owns copies of its texts, so it stays valid after the views given to emit are gone.
struct Event {
  std::string window, name, payload;
};

// Keeps events in the order they were emitted. The lock lets one thread emit while another reads.
class RecordingSink final : public EventSink {
 public:
  void emit(std::string_view window, std::string_view event, std::string payload) override {
    std::lock_guard lock(mutex_);
    events_.push_back({std::string(window), std::string(event), std::move(payload)});
  }
  // The copy is made under the lock, so callers can iterate over it without holding anything.
  std::vector<Event> events() const {
    std::lock_guard lock(mutex_);
    return events_;
  }
  // Takes no lock itself: events() does, and a std::mutex must not be locked twice by the same
  // thread.
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& e : events()) out.push_back(e.name);
    return out;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<Event> events_;
};

// Takes the package's bytes instead of installing it.
class RecordingInstaller final : public Installer {
 public:
  explicit RecordingInstaller(std::filesystem::path target) : target_(std::move(target)) {}
  // An empty path makes the lookup fail, which stands for a program that has nowhere to install
  // to.
  Expected<std::filesystem::path, std::string> target() override {
    if (target_.empty()) return std::string("no target");
    return target_;
  }
  Expected<void, std::string> install(const std::filesystem::path& package) override {
    // Content and mode are taken during the call, because the package file need not exist after
    // it.
    installed.push_back(vnt::testing::read_file(package));
    mode = std::filesystem::status(package).permissions();
    return {};
  }
  std::vector<std::string> installed;
  std::filesystem::perms mode{};

 private:
  std::filesystem::path target_;
};

}  // namespace vnt::updates::testing
