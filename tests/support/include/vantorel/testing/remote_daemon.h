// A `git daemon` on 127.0.0.1 serving a temporary folder, with its connection log, for tests
// of operations that contact a remote. Stopped (with its children) when destroyed.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "vantorel/testing/testing.h"

namespace vnt::testing {

class RemoteDaemon {
 public:
  RemoteDaemon();
  ~RemoteDaemon();
  RemoteDaemon(const RemoteDaemon&) = delete;
  RemoteDaemon& operator=(const RemoteDaemon&) = delete;

  // The folder served; a bare repository at base() / "x.git" is reached as url("x.git").
  const std::filesystem::path& base() const { return base_; }
  std::string url(std::string_view repo) const;
  uint16_t port() const { return port_; }

  // How many connections the daemon has accepted so far.
  int connection_count() const;
  std::string log() const;

 private:
  TempDir dir_;
  std::filesystem::path base_;
  std::filesystem::path log_path_;
  uint16_t port_ = 0;
  pid_t pid_ = -1;
};

// A 127.0.0.1 port on which nothing listens (it was free a moment ago).
uint16_t closed_loopback_port();

// A bare copy of `source` at `daemon.base() / name`, ready to be served.
void publish_bare(const RemoteDaemon& daemon, const GitRepo& source,
                  std::string_view name);

}  // namespace vnt::testing
