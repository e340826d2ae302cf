/*
 * Decides which setting names and values may be stored, and turns the text of the AI provider, the
 * interface scale and the flight retention into typed values. check_setting_entry judges the name
 * and the length of the value, while validate_setting_write applies the rule that belongs to the
 * name. The settings store runs its checks over a whole patch before it writes anything. The
 * parsers serve both the write check and later reads, so a text accepted on writing is understood
 * on reading. The only shared state is constant tables.
 */
#include "vantorel/app-core/settings.h"

#include <algorithm>
#include <charconv>
#include <string>

#include "vantorel/base/text.h"
#include "vantorel/git-domain/git-domain.h"

namespace vnt::core {
namespace {

constexpr std::uint32_t kUiScaleMin = 80;
constexpr std::uint32_t kUiScaleMax = 200;
// Both ends of each range are accepted, so 20 and 5000 pass while 19 and 5001 are refused. The
// built-in defaults in the settings store must stay inside these ranges, because they are used
// there without being parsed again.
constexpr std::uint64_t kRetentionMin = 20;
constexpr std::uint64_t kRetentionMax = 5000;

// A trimmed decimal number with an optional leading "+" and nothing else; none on any other
// character, an empty text or overflow.
template <class Number>
std::optional<Number> parse_whole(std::string_view trimmed) {
  // One sign is dropped and no more: "+150" becomes "150", but "++150" becomes "+150" and fails
  // the digit test below.
  if (!trimmed.empty() && trimmed.front() == '+') trimmed.remove_prefix(1);
  // A lone "+" is empty by now, and all_of is true of an empty range, so emptiness is tested on
  // its own.
  if (trimmed.empty() ||
      !std::all_of(trimmed.begin(), trimmed.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  Number number = 0;
  auto [end, error] = std::from_chars(trimmed.data(), trimmed.data() + trimmed.size(), number);
  // With nothing but digits left, overflow is what can still fail: "4294967296" does not fit 32
  // bits. Leading zeros are harmless, so "0100" gives 100.
  if (error != std::errc() || end != trimmed.data() + trimmed.size()) return std::nullopt;
  return number;
}

// The comparison is exact, with no trimming or case folding: " on" and "On" both differ from "on".
bool one_of(std::string_view value, std::initializer_list<std::string_view> accepted) {
  return std::find(accepted.begin(), accepted.end(), value) != accepted.end();
}

// Adding a name means raising the array size too. The three AI names have no built-in default in
// the settings store, so settings_get lists them only when a row is stored.
constexpr std::array<SettingName, 11> kCatalogue = {{
    {"appearance", "reducedMotion"},
    {"appearance", "highContrast"},
    {"appearance", "uiScale"},
    {"safety", "flightRetentionEvents"},
    {"updates", "autoCheck"},
    {"diff-tools", "viewMode"},
    {"diff-tools", "whitespace"},
    {"diff-tools", "contextLines"},
    {"ai", "provider"},
    {"ai", "enabled"},
    {"ai-features", "explain-commit"},
}};

constexpr std::size_t kEchoedNameChars = 64;

// The name as the refusal may show it: quoted when it is short printable text, else not at
// all (a megabyte or a control character has no place in a message).
std::string echoed_name(std::string_view group, std::string_view key) {
  // The limit holds for group and key separately, and one unfit part hides both names.
  const auto printable = [](std::string_view part) {
    return text::is_valid_utf8(part) && !text::contains_control_character(part) &&
           text::char_count(part) <= kEchoedNameChars;
  };
  if (!printable(group) || !printable(key)) return "the named setting";
  return "\"" + std::string(group) + "/" + std::string(key) + "\"";
}

}  // namespace

bool is_catalogued_setting(std::string_view group, std::string_view key) {
  return std::find(kCatalogue.begin(), kCatalogue.end(), SettingName(group, key)) !=
         kCatalogue.end();
}

Result<void> check_free_text_length(std::string_view what, std::string_view text_in) {
  if (text::char_count(text_in) <= MAX_FREE_TEXT_CHARS) return Ok{};
  return invalid_request_error(std::string(what) + " must be " +
                               std::to_string(MAX_FREE_TEXT_CHARS) + " characters or fewer");
}

// A missing value means a reset. A retired name is known only for a reset, so that a leftover row
// can still be removed; the same name with a value is refused as unknown.
Result<void> check_setting_entry(std::string_view group, std::string_view key,
                                 std::optional<std::string_view> value) {
  const bool known = is_catalogued_setting(group, key) ||
                     (!value && is_retired_setting(group, key));
  if (!known) {
    return invalid_request_error(echoed_name(group, key) +
                                 " is not a setting that Vantorel keeps");
  }
  if (value) return check_free_text_length("a setting value", *value);
  return Ok{};
}

// No name may stand both here and in the catalogue: check_setting_entry would let its value
// through, validate_setting_write would refuse it, and start-up would delete its row.
const std::array<SettingName, 11> RETIRED_SETTINGS = {{
    {"appearance", "theme"},
    {"git-runtime", "lfsEnabled"},
    {"safety", "checkpointPolicy"},
    {"safety", "flightRetention"},
    {"safety", "flightSizeCap"},
    {"doctor", "scanOnOpen"},
    {"notifications", "operationComplete"},
    {"updates", "channel"},
    {"updates", "autoDownload"},
    {"telemetry", "productAnalytics"},
    {"telemetry", "crashReports"},
}};

bool is_retired_setting(std::string_view group, std::string_view key) {
  return std::find(RETIRED_SETTINGS.begin(), RETIRED_SETTINGS.end(), SettingName(group, key)) !=
         RETIRED_SETTINGS.end();
}

// Surrounding whitespace is ignored but case is not: " none " is accepted, "None" is refused.
Result<AiProviderSetting> parse_ai_provider_setting(std::string_view text) {
  const std::string_view trimmed = text::trim_unicode_whitespace(text);
  if (trimmed == "none") return AiProviderSetting::None;
  if (trimmed == "hosted") return AiProviderSetting::Hosted;
  return invalid_request_error("unknown AI provider selection \"" + std::string(trimmed) +
                               "\"; expected none or hosted");
}

// Text that is no number and a number out of range get different refusals: "150%" fails in
// parse_whole, "79" fails the range test, and " +150 " gives 150.
Result<std::uint32_t> parse_ui_scale_percent(std::string_view text) {
  const std::string_view trimmed = text::trim_unicode_whitespace(text);
  const std::optional<std::uint32_t> percent = parse_whole<std::uint32_t>(trimmed);
  if (!percent) {
    return invalid_request_error(
        "interface scale \"" + std::string(trimmed) + "\" is not a whole percent; expected " +
        std::to_string(kUiScaleMin) + " to " + std::to_string(kUiScaleMax));
  }
  if (*percent < kUiScaleMin || *percent > kUiScaleMax) {
    return invalid_request_error("interface scale " + std::to_string(*percent) +
                                 "% is outside the supported range " + std::to_string(kUiScaleMin) +
                                 "\u2013" + std::to_string(kUiScaleMax) + "%");
  }
  return *percent;
}

Result<std::uint64_t> parse_flight_retention_setting(std::string_view text) {
  const std::optional<std::uint64_t> events =
      parse_whole<std::uint64_t>(text::trim_unicode_whitespace(text));
  // A number too large for 64 bits also ends here, since parse_whole gives none on overflow; there
  // is no value to quote in the message.
  if (!events) {
    return invalid_request_error(
        "flight retention is a whole number of events per repository, between " +
        std::to_string(kRetentionMin) + " and " + std::to_string(kRetentionMax));
  }
  if (*events < kRetentionMin || *events > kRetentionMax) {
    return invalid_request_error(
        "flight retention must be between " + std::to_string(kRetentionMin) + " and " +
        std::to_string(kRetentionMax) + " events per repository; " + std::to_string(*events) +
        " would delete history that cannot be recovered");
  }
  return *events;
}

Result<void> validate_setting_write(std::string_view group, std::string_view key,
                                    std::optional<std::string_view> value) {
  // A reset has no value to judge, so it passes for any name; refusing a reset is left to the
  // caller.
  if (!value) return Ok{};
  // settings_write already stops a retired name with a value in check_setting_entry, so this
  // refusal is for callers that come here directly.
  if (is_retired_setting(group, key)) {
    return invalid_request_error(
        "this setting no longer changes any product behaviour and cannot be stored");
  }
  const SettingName name(group, key);
  if (name == SettingName("ai", "provider")) {
    // The parsed result is dropped and the caller stores the raw text. " hosted " therefore keeps
    // its spaces in the table, and the parser trims them again on each read.
    VNT_TRY_VOID(parse_ai_provider_setting(*value));
    return Ok{};
  }
  // Only these two: the gateway reads anything but "on" as off, so a value meant as off
  // ("OFF", "false") must not be stored as if it were understood.
  if (name == SettingName("ai", "enabled") && !one_of(*value, {"on", "off"})) {
    return invalid_request_error("ai.enabled must be \"on\" or \"off\"");
  }
  // Names in the cloud group skip the catalogue check in settings_write, so this is where a value
  // for them gets its specific refusal.
  if (name == SettingName("cloud", "apiUrl") || name == SettingName("cloud", "baseUrl") ||
      name == SettingName("cloud", "authUrl") || name == SettingName("updates", "baseUrl")) {
    return invalid_request_error(
        "cloud service endpoints are release-managed and cannot be changed in settings");
  }
  if (name == SettingName("safety", "flightRetentionEvents")) {
    VNT_TRY_VOID(parse_flight_retention_setting(*value));
    return Ok{};
  }
  if (name == SettingName("appearance", "uiScale")) {
    VNT_TRY_VOID(parse_ui_scale_percent(*value));
    return Ok{};
  }
  if (name == SettingName("diff-tools", "viewMode") &&
      !one_of(*value, {"side-by-side", "unified", "compact"})) {
    return invalid_request_error("diff view must be side-by-side, unified, or compact");
  }
  if (name == SettingName("diff-tools", "whitespace") &&
      !one_of(*value, {"show", "ignore-space-change", "ignore-all"})) {
    return invalid_request_error(
        "diff whitespace must be show, ignore-space-change, or ignore-all");
  }
  // The values are compared as text, so "03" and "+3" are refused although they mean 3.
  if (name == SettingName("diff-tools", "contextLines") && !one_of(*value, {"3", "10", "20"})) {
    return invalid_request_error("diff context must be 3, 10, or 20 lines");
  }
  // A name without a rule above passes with any text. Checking the name and the length is the work
  // of check_setting_entry, which has to run as well.
  return Ok{};
}

}  // namespace vnt::core
