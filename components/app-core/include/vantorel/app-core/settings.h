// The checks and parsers of the settings store, shared by the settings commands, the
// workspace import and start-up. The store itself is a part of AppCore (app-core.h).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "vantorel/git-domain/git-domain.h"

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

}  // namespace vnt::core
