// Minisign keys and signatures made with Debian's minisign for the test that uses them.
#pragma once

#include <string>

#include "vantorel/testing/testing.h"

namespace vnt::updates::testing {

class MinisignKey {
 public:
  MinisignKey() {
    run({"minisign", "-G", "-W", "-p", (dir_ / "key.pub").string(), "-s",
         (dir_ / "key.sec").string()});
  }
  // The base64 of the whole public-key file, as the program carries it.
  std::string public_key() const { return base64(vnt::testing::read_file(dir_ / "key.pub")); }
  // The base64 of the whole signature file of `data`; `legacy` signs without prehashing.
  std::string sign(const std::string& data, bool legacy = false,
                   const std::string& trusted = "release") const {
    vnt::testing::write_file(dir_ / "message", data);
    std::vector<std::string> argv{"minisign", "-S", "-s", (dir_ / "key.sec").string(), "-m",
                                  (dir_ / "message").string(), "-x", (dir_ / "message.sig").string(),
                                  "-t", trusted};
    if (legacy) argv.push_back("-l");
    run(argv);
    return base64(vnt::testing::read_file(dir_ / "message.sig"));
  }

  static std::string base64(const std::string& bytes) {
    auto result = vnt::testing::run_process({"base64", "-w0"}, {}, {}, bytes);
    EXPECT_EQ(result.exit_code, 0) << result.err;
    return result.out;
  }
  static std::string unbase64(const std::string& text) {
    auto result = vnt::testing::run_process({"base64", "-d"}, {}, {}, text);
    EXPECT_EQ(result.exit_code, 0) << result.err;
    return result.out;
  }

 private:
  static void run(const std::vector<std::string>& argv) {
    auto result = vnt::testing::run_process(argv);
    ASSERT_EQ(result.exit_code, 0) << result.err;
  }
  vnt::testing::TempDir dir_;
};

}  // namespace vnt::updates::testing
