// What the bridge answers for page addresses: the user interface built into the program, as
// the window serves it, or the files of a folder given with --assets (the fixture page).
#pragma once

#include <httplib.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>

namespace vnt::bridge {

class PageServer {
 public:
  explicit PageServer(const std::optional<std::filesystem::path>& folder);
  ~PageServer();

  void answer(const httplib::Request& req, httplib::Response& res, std::string_view origin) const;

 private:
  struct Source;
  std::unique_ptr<Source> source_;
};

}  // namespace vnt::bridge
