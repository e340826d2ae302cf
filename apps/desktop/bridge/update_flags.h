// The bridge's flags that point the self-update service at a test release host:
// --update-manifest URL, --update-ca FILE (PEM trust anchors) and --update-pubkey FILE (a file
// holding the base64 of a minisign public-key file). Without --update-manifest the bridge
// starts no daily check, so a test run never reaches out to the real release host.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "vantorel/shell/shell.h"

namespace vnt::bridge {

struct UpdateFlags {
  std::optional<std::string> manifest_url;
  std::optional<std::filesystem::path> ca_file;
  std::optional<std::filesystem::path> public_key_file;

  // True when `arg` is one of the three flags; `value` takes the flag's value.
  bool take(std::string_view arg, const std::function<std::string()>& value);
  // Fills the set-up's update options; the error text when the key file cannot be read.
  std::optional<std::string> apply(shell::SetupOptions& setup) const;
};

}  // namespace vnt::bridge
