// The settings room (src/settings, src/workspace): the settings store with its organization
// locks, the readers the shell's threads use, and the workspace document; and the checks and
// parsers of the settings store, shared by the settings commands, the workspace import and
// start-up.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vantorel/app-core/room.h"
#include "vantorel/git-domain/git-domain.h"
#include "vantorel/json/value.h"

namespace vnt::core {

// One change of a settings write: a value to store, or none to reset the setting to its
// default by deleting the stored row.
struct SettingsWritePatch {
  std::string group_id;
  std::string key;
  std::optional<std::string> value;  // an empty text is a value
  friend bool operator==(const SettingsWritePatch&, const SettingsWritePatch&) = default;
};

enum class AiProviderSetting { None, Hosted };

using SettingName = std::pair<std::string_view, std::string_view>;  // group, key

// Settings that no longer change any behaviour, in the order start-up deletes them.
extern const std::array<SettingName, 11> RETIRED_SETTINGS;

// Exact, case-sensitive comparison with RETIRED_SETTINGS.
bool is_retired_setting(std::string_view group, std::string_view key);

// The settings a write may name: the built-in defaults, the AI switches and the features
// the assistant offers. Exact, case-sensitive.
bool is_catalogued_setting(std::string_view group, std::string_view key);

// The longest value a setting or a capsule label may hold where nothing else bounds it.
inline constexpr std::size_t MAX_FREE_TEXT_CHARS = 4096;

// Nothing when `text` holds at most MAX_FREE_TEXT_CHARS characters; else VNT-OPERATION-0002
// "{what} must be 4096 characters or fewer".
Result<void> check_free_text_length(std::string_view what, std::string_view text);

// Nothing when the entry names a catalogued setting (a reset may also name a retired one)
// and its value is bounded; else VNT-OPERATION-0002. Names are echoed only when printable
// and short.
Result<void> check_setting_entry(std::string_view group, std::string_view key,
                                 std::optional<std::string_view> value);

// Nothing when the value may be stored (a reset always may); else VNT-OPERATION-0002 with
// the refusal as its what-happened text. Values are checked as written: the diff-tools
// choices are compared untrimmed.
Result<void> validate_setting_write(std::string_view group, std::string_view key,
                                    std::optional<std::string_view> value);

// "none" or "hosted" once surrounding white space is trimmed; else VNT-OPERATION-0002.
Result<AiProviderSetting> parse_ai_provider_setting(std::string_view text);
// A whole percent, 80 to 200, with an optional leading "+"; else VNT-OPERATION-0002.
Result<std::uint32_t> parse_ui_scale_percent(std::string_view text);
// A whole number of events per repository, 20 to 5000; else VNT-OPERATION-0002.
Result<std::uint64_t> parse_flight_retention_setting(std::string_view text);

inline constexpr std::uint64_t DEFAULT_FLIGHT_RETENTION_EVENTS = 200;

class Settings : Room {
 public:
  explicit Settings(const AppCore& core);

  // Every setting grouped for display: a JSON array of {"entries", "id", "titleKey"} by
  // group id in byte order, built-in defaults first in each group, retired rows hidden.
  Result<json::Value> settings_get() const;
  // Checks every entry first (organization lock, value check, the cloud's own groups) and
  // writes nothing when one is refused; then stores or resets each entry in order. A failed
  // statement ends the pass; the entries before it stay written.
  Result<void> settings_write(const std::vector<SettingsWritePatch>& patch) const;
  // None when the setting is missing or unreadable; VNT-OPERATION-0002 for a stored value
  // the parser refuses.
  Result<AiProviderSetting> ai_provider_setting() const;
  // False only for a stored updates/autoCheck of exactly "false"; never fails.
  bool update_auto_check_enabled() const;
  // The stored interface scale, 100 when missing or refused by the parser; VNT-STORE-0001
  // when the row cannot be read.
  Result<std::uint32_t> initial_ui_scale() const;

  // -- Workspace document (src/workspace) --------------------------------------------------

  // The portable settings, the catalogue, the change sets and the local policies, read under
  // one lock; any failed read is the error and nothing is answered in part.
  Result<json::Value> workspace_export() const;
  // Checks the format version and vets the settings and repository rows first, then writes
  // everything in one transaction (all or nothing); answers the eight counts.
  Result<json::Value> workspace_import(const json::Value& document) const;

 private:
  const store::AppStore& store_;
  cloud::CloudSync* cloud_;
};

}  // namespace vnt::core
