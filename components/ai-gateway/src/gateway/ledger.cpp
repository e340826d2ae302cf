// The gateway's rows in app.db: consents, usage events and the settings it reads and
// writes. Each operation holds the lock for its one statement.
#include <string>
#include <utility>

#include "vantorel/ai-gateway/ai-gateway.h"
#include "vantorel/crypto/crypto.h"
#include "vantorel/git-domain/git-domain.h"

namespace vnt::ai_gateway {
namespace {

using store::with_step;

// One text serves every step of an operation, so a failed prepare, bind, step or column read all
// report the same step name.
constexpr std::string_view kReadConsent = "cannot read consent";
constexpr std::string_view kListConsents = "cannot list consents";
constexpr std::string_view kReadSetting = "cannot read setting";

// The columns data_class, provider, enabled, requires_preview, granted_at from `first`.
store::DbResult<FeatureConsent> consent_from_row(const store::Statement& row, int first,
                                                 std::string feature) {
  // The feature is passed in because the two callers get it differently: `consent_get` already has
  // it as its search key, while `consent_list` reads it from column 0.
  FeatureConsent consent;
  consent.feature = std::move(feature);
  // With `first` = 1, as the list passes it, the five reads take columns 1 to 5. Both SELECT lists
  // must therefore keep these columns in this order. Each result is checked before it is used, and
  // the first failure ends the read.
  auto data_class = row.column_text(first);
  if (!data_class) return std::move(data_class).error();
  auto provider = row.column_text(first + 1);
  if (!provider) return std::move(provider).error();
  auto enabled = row.column_int64(first + 2);
  if (!enabled) return std::move(enabled).error();
  auto requires_preview = row.column_int64(first + 3);
  if (!requires_preview) return std::move(requires_preview).error();
  // The only column of the five that may be NULL, since a disabled consent has no grant time.
  auto granted_at = row.column_optional_text(first + 4);
  if (!granted_at) return std::move(granted_at).error();
  consent.data_class = std::move(*data_class);
  consent.provider = std::move(*provider);
  // SQLite has no boolean type; any integer other than 0 reads as true.
  consent.enabled = *enabled != 0;
  consent.requires_preview = *requires_preview != 0;
  consent.granted_at = std::move(*granted_at);
  return consent;
}

}  // namespace

// A missing row is a success holding none, not an error. `check_data_class` answers none and a
// disabled row alike, with the consent-required error.
Result<std::optional<FeatureConsent>> AiGateway::consent_get(std::string_view feature) const {
  // The guard is declared before the statement, so on every return path the statement is destroyed
  // first, while the lock is still held.
  VNT_TRY(auto guard, store::lock_app_db(store_));
  VNT_TRY(auto row, with_step(guard->prepare("SELECT data_class, provider, enabled, "
                                             "requires_preview, granted_at FROM "
                                             "ai_feature_consents WHERE feature = ?1"),
                              kReadConsent));
  VNT_TRY_VOID(with_step(row.bind(1, feature), kReadConsent));
  VNT_TRY(bool found, with_step(row.step(), kReadConsent));
  if (!found) return std::optional<FeatureConsent>();
  VNT_TRY(FeatureConsent consent,
          with_step(consent_from_row(row, 0, std::string(feature)), kReadConsent));
  return std::optional<FeatureConsent>(std::move(consent));
}

Result<void> AiGateway::consent_set(std::string_view feature, DataClass data_class,
                                    ProviderKind provider, bool enabled,
                                    bool requires_preview) const {
  // The clock runs before the lock is taken, so a caller's own clock never runs under it. Every
  // call with `enabled` set takes a new time, even when the consent was already on and only the
  // preview flag changes.
  const std::optional<std::string> granted_at =
      enabled ? std::optional<std::string>(now_()) : std::nullopt;
  VNT_TRY(auto guard, store::lock_app_db(store_));
  // The numbered parameters are bound once and used by both the insert and the update. As this is
  // one statement, no other user of the database sees a half-changed consent.
  VNT_TRY_VOID(with_step(
      guard->execute("INSERT INTO ai_feature_consents (feature, data_class, provider, enabled, "
                     "requires_preview, granted_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6) "
                     "ON CONFLICT (feature) DO UPDATE SET data_class = ?2, provider = ?3, "
                     "enabled = ?4, requires_preview = ?5, granted_at = ?6",
                     feature, data_class_stored_text(data_class), provider_text(provider),
                     enabled ? 1 : 0, requires_preview ? 1 : 0, granted_at),
      "cannot write consent"));
  return Ok{};
}

Result<std::vector<FeatureConsent>> AiGateway::consent_list() const {
  VNT_TRY(auto guard, store::lock_app_db(store_));
  VNT_TRY(auto rows, with_step(guard->prepare("SELECT feature, data_class, provider, enabled, "
                                              "requires_preview, granted_at FROM "
                                              "ai_feature_consents ORDER BY feature"),
                               kListConsents));
  // Nothing is bound in this query, so this check stands where the other reads bind their values.
  VNT_TRY_VOID(with_step(rows.require_no_parameters(), kListConsents));
  std::vector<FeatureConsent> consents;
  // An error at any row returns at once and drops the rows gathered so far, so callers never get a
  // partial list.
  while (true) {
    VNT_TRY(bool more, with_step(rows.step(), kListConsents));
    if (!more) break;
    VNT_TRY(std::string feature, with_step(rows.column_text(0), kListConsents));
    VNT_TRY(FeatureConsent consent,
            with_step(consent_from_row(rows, 1, std::move(feature)), kListConsents));
    consents.push_back(std::move(consent));
  }
  return consents;
}

// Feature, provider and data class come from the request, but model and token counts from the
// adapter's answer. `complete` calls this after the adapter has returned, and an error here
// becomes the answer of the whole completion.
Result<void> AiGateway::record_usage(const AiRequest& sent, const AiResponse& response,
                                     std::uint32_t redactions) const {
  // The id and the time are made before locking, which keeps the lock to the insert alone.
  const std::string id = "aiu-" + crypto::uuid_v4();
  const std::string created_at = now_();
  VNT_TRY(auto guard, store::lock_app_db(store_));
  VNT_TRY_VOID(with_step(
      guard->execute("INSERT INTO ai_usage_events (id, feature, provider, model, data_class, "
                     "input_tokens, output_tokens, redactions, created_at) "
                     "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)",
                     id, sent.feature, provider_text(sent.provider), response.model,
                     data_class_stored_text(sent.data_class), response.usage.input_tokens,
                     response.usage.output_tokens, redactions, created_at),
      "cannot record AI usage"));
  return Ok{};
}

// The two levels of optional keep "no row" apart from "a row whose value is NULL".
// `check_global_switch` depends on that: no row leaves the assistant on, while a NULL value
// differs from "on" and turns it off.
Result<std::optional<AiGateway::StoredSetting>> AiGateway::read_setting_row(
    std::string_view group, std::string_view key) const {
  VNT_TRY(auto guard, store::lock_app_db(store_));
  VNT_TRY(auto row, with_step(guard->prepare(
                                  "SELECT value FROM settings WHERE group_id = ?1 AND key = ?2"),
                              kReadSetting));
  VNT_TRY_VOID(with_step(row.bind_all(group, key), kReadSetting));
  VNT_TRY(bool found, with_step(row.step(), kReadSetting));
  if (!found) return std::optional<StoredSetting>();
  VNT_TRY(auto value, with_step(row.column_optional_text(0), kReadSetting));
  return std::optional<StoredSetting>(StoredSetting{std::move(value)});
}

// Here the two cases fold into one none. That suits the "ai-features" check, which refuses either
// way, but the global switch has to use `read_setting_row`.
Result<std::optional<std::string>> AiGateway::get_setting(std::string_view group,
                                                          std::string_view key) const {
  VNT_TRY(auto row, read_setting_row(group, key));
  if (!row) return std::optional<std::string>();
  return std::move(row->value);
}

Result<void> AiGateway::set_setting(std::string_view group, std::string_view key,
                                    const std::optional<std::string>& value) const {
  VNT_TRY(auto guard, store::lock_app_db(store_));
  // None means reset, not off: removing "ai"/"enabled" leaves the assistant on, whereas storing
  // "off" disables it. Deleting a row that does not exist is no error in SQLite, so a repeated
  // reset succeeds.
  if (!value) {
    VNT_TRY_VOID(with_step(
        guard->execute("DELETE FROM settings WHERE group_id = ?1 AND key = ?2", group, key),
        "cannot reset setting"));
    return Ok{};
  }
  // An empty string is a value like any other and is stored, not treated as a reset.
  VNT_TRY_VOID(with_step(guard->execute("INSERT INTO settings (group_id, key, value, source) "
                                        "VALUES (?1, ?2, ?3, 'global') ON CONFLICT (group_id, "
                                        "key) DO UPDATE SET value = ?3",
                                        group, key, *value),
                         "cannot write setting"));
  return Ok{};
}

}  // namespace vnt::ai_gateway
