// A release host for the tests: an HTTPS server on 127.0.0.1 whose certificate is signed by
// a certificate authority made for this one test, so the client keeps every check on.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "fakes/test_ca.h"
#include "vantorel/testing/testing.h"

namespace httplib {
class SSLServer;
}

namespace vnt::updates::testing {

struct Reply {
  int status = 200;
  std::string body{};  // braced: designated initializers may leave it out
  std::string content_type = "application/octet-stream";
  // Without a length the body goes out chunked, in pieces of `piece` bytes.
  bool announce_length = true;
  std::size_t piece = 4096;
  // Sends the first piece, then nothing more until the host is destroyed.
  bool stall = false;
  // Sent as given, after the status line (a redirect's Location, for example).
  std::vector<std::pair<std::string, std::string>> headers{};
};

struct HostOptions {
  // The subjectAltName of the host's certificate: a name other than 127.0.0.1 makes every
  // client that checks the host name refuse it.
  std::string certificate_names = std::string(fakes::kLoopbackNames);
};

class ReleaseHost {
 public:
  explicit ReleaseHost(HostOptions options = {});
  ~ReleaseHost();

  // Serves `reply` at `path` (replacing what was there); other paths answer 404.
  void serve(const std::string& path, Reply reply);
  std::string url(const std::string& path) const;
  const std::filesystem::path& ca_file() const { return certificates_.ca_file(); }
  // The path of every request received, in order, with its Accept header.
  std::vector<std::pair<std::string, std::string>> requests() const;

 private:
  fakes::TestCertificates certificates_;
  std::unique_ptr<httplib::SSLServer> server_;
  std::thread thread_;
  int port_ = 0;
  mutable std::mutex mutex_;
  std::condition_variable released_;
  bool stopping_ = false;
  std::map<std::string, Reply> replies_;
  std::vector<std::pair<std::string, std::string>> requests_;
};

}  // namespace vnt::updates::testing
