// What the bridge answers for page addresses: the user interface built into the program, as
// the window serves it, or the files of a folder given with --assets (the fixture page). A
// browser session that stands in for the window gets the page shim, the HTTP form of the
// object the window gives its pages, loaded before any script of the page.
#pragma once

#include <httplib.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>

namespace vnt::bridge {

// Where the page shim is served; pages that get it load it first thing in their head.
inline constexpr std::string_view kPageShimPath = "/__vantorel/page-shim.js";

// The page with `<script src=kPageShimPath>` as the first element of its head (at the start
// when it has no head).
std::string with_page_shim(std::string_view html);

class PageServer {
 public:
  explicit PageServer(const std::optional<std::filesystem::path>& folder);
  ~PageServer();

  void answer(const httplib::Request& req, httplib::Response& res, std::string_view origin,
              bool page_shim) const;
  void answer_page_shim(httplib::Response& res) const;

 private:
  struct Source;
  std::unique_ptr<Source> source_;
};

}  // namespace vnt::bridge
