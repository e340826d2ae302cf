// The fake cloud in a process of its own (the fake-services program of the browser scenarios),
// so that every client that talks to it, this process's core as much as the bridge program,
// reaches it across processes as a client reaches a real service. Failures throw
// std::runtime_error: a benchmark that cannot set up stops.
#pragma once

#include <sys/types.h>

#include <string>

#include "vantorel/cloud-sync/cloud-sync.h"

namespace vnt::bench {

class FakeCloudProcess {
 public:
  // Starts the program and waits for the line that names its ports and CA.
  FakeCloudProcess();
  // Closes its input, which ends it, and waits for it.
  ~FakeCloudProcess();
  FakeCloudProcess(const FakeCloudProcess&) = delete;
  FakeCloudProcess& operator=(const FakeCloudProcess&) = delete;

  // Every request of `method` and `path` (a "{…}" segment matches any id) gets `body` with
  // `status`.
  void serve(const std::string& method, const std::string& path, int status,
             const std::string& body) const;
  // The next `times` requests of `method` and `path` get it, one each.
  void serve_times(const std::string& method, const std::string& path, int status,
                   const std::string& body, int times) const;

  // A client's endpoint: https://api.cloud.test, connected to the fake's loopback port, its
  // CA trusted.
  cloud::CloudEndpoint endpoint() const;
  int port() const { return cloud_port_; }
  const std::string& ca_file() const { return ca_file_; }

 private:
  void script(const std::string& method, const std::string& path,
              const std::string& answer_member) const;

  pid_t pid_ = -1;
  int input_ = -1;
  int control_port_ = 0;
  int cloud_port_ = 0;
  std::string ca_file_;
};

}  // namespace vnt::bench
