// The pages the bridge serves: an immutable table of Brotli streams by absolute path, answered
// with the window's content security policy on HTML pages.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vnt::bridge {

// The fixture page and its scripts, built into the program.
std::vector<std::pair<std::string, std::string>> fixture_files();
// Every file below `folder`, keyed "/<relative path>".
std::vector<std::pair<std::string, std::string>> folder_files(const std::filesystem::path& folder);

struct ServedAsset {
  std::string key;
  std::string body;
  std::string content_type;
  std::optional<std::string> content_security_policy;  // HTML pages only
};

class AssetTable {
 public:
  explicit AssetTable(const std::vector<std::pair<std::string, std::string>>& files);

  // The request path (no query) looked up as itself, then with ".html", then with
  // "/index.html", then "index.html"; none only when the table has no "/index.html".
  std::optional<ServedAsset> serve(std::string_view request_path) const;

 private:
  std::map<std::string, std::string, std::less<>> streams_;
};

// The window's policy, with "script-src 'self'" added for pages.
std::string page_content_security_policy(std::string_view own_origin);

}  // namespace vnt::bridge
