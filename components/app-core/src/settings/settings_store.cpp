/*
 * Reads and writes the settings table through the locked app database. settings_get lays the
 * stored rows over the built-in defaults, and settings_write checks a whole patch before it
 * changes a row. The single-setting readers copy the text out under the lock, then choose between
 * an error and a default when it is missing or unusable. The row helpers take a connection instead
 * of a lock, so their callers must already hold it. The upserts rely on group_id and key being
 * unique together.
 */
#include "vantorel/app-core/settings.h"

#include "vantorel/app-core/app-core.h"

#include <map>
#include <string>
#include <utility>

#include "setting_rows.h"
#include "vantorel/cloud-sync/cloud-sync.h"
#include "vantorel/git-domain/git-domain.h"

namespace vnt::core {
namespace {

struct BuiltinDefault {
  std::string_view group;
  std::string_view key;
  std::string_view value;
};

// Each value must be one its own check accepts. The order here is also the order of the entries
// within a group, so appearance starts with reducedMotion.
constexpr BuiltinDefault kDefaults[] = {
    {"appearance", "reducedMotion", "false"}, {"appearance", "highContrast", "false"},
    {"appearance", "uiScale", "100"},         {"safety", "flightRetentionEvents", "200"},
    {"updates", "autoCheck", "true"},         {"diff-tools", "viewMode", "side-by-side"},
    {"diff-tools", "whitespace", "show"},     {"diff-tools", "contextLines", "3"},
};

// Must equal the "100" in the table above: settings_get reports that text, while initial_ui_scale
// returns this number.
constexpr std::uint32_t kDefaultUiScale = 100;

bool is_builtin_default(const std::pair<std::string, std::string>& name) {
  for (const BuiltinDefault& d : kDefaults) {
    if (d.group == name.first && d.key == name.second) return true;
  }
  return false;
}

// The cloud account service keeps its own rows in these groups (the session, the cached
// organization policy); a write through the settings store could weaken a policy lock.
bool is_cloud_managed_group(std::string_view group) {
  return group == "cloud" || group == "cloud-policy";
}

json::Value setting_entry(std::string_view key, std::string_view value, std::string_view source) {
  json::Value entry = json::Value::object();
  entry.set("key", key);
  // The lock is derived from the source alone. settings_write always stores 'global', so a row it
  // wrote is reported as unlocked.
  entry.set("lockedByPolicy", source == "organization-policy");
  entry.set("source", source);
  entry.set("value", value);
  return entry;
}

}  // namespace

store::DbResult<std::optional<store::Statement>> select_setting(store::Connection& db,
                                                                std::string_view group,
                                                                std::string_view key) {
  auto statement = db.prepare("SELECT value FROM settings WHERE group_id = ?1 AND key = ?2");
  if (!statement) return std::move(statement).error();
  if (auto bound = statement->bind_all(group, key); !bound) return std::move(bound).error();
  auto has_row = statement->step();
  if (!has_row) return std::move(has_row).error();
  if (!*has_row) return std::optional<store::Statement>();
  // The statement leaves while standing on its row, so the caller reads column 0 without stepping
  // again. It must keep the connection locked for as long as it uses the statement.
  return std::optional<store::Statement>(std::move(statement).value());
}

Result<std::vector<store::DbRow>> export_setting_rows(store::Connection& db) {
  return store::read_whole_rows(
      db, "SELECT group_id, key, value, source FROM settings ORDER BY group_id, key", "export");
}

Result<void> import_setting(store::Connection& db, std::string_view group, std::string_view key,
                            const std::optional<std::string>& value, std::string_view source) {
  // Neither the name nor the value is checked here, and the source is stored as given, unlike in
  // settings_write. The caller has to have judged all of them.
  VNT_TRY_VOID(store::with_step(
      db.execute("INSERT INTO settings (group_id, key, value, source) VALUES (?1, ?2, ?3, ?4) "
                 "ON CONFLICT (group_id, key) DO UPDATE SET value = ?3, source = ?4",
                 group, key, value, source),
      "cannot import setting"));
  return Ok{};
}

Result<json::Value> Settings::settings_get() const {
  using Name = std::pair<std::string, std::string>;
  // The rows are copied into this map so that the lock ends with the block below, before the
  // answer is built.
  std::map<Name, std::pair<std::string, std::string>> stored;
  {
    VNT_TRY(auto guard, store::lock_app_db(store_));
    VNT_TRY(auto statement,
            store::with_step(guard->prepare("SELECT group_id, key, value, source FROM settings"),
                             "settings read failed"));
    // A failure while stepping ends the reading; what was read so far is reported.
    for (auto row = statement.step(); row && *row; row = statement.step()) {
      auto group = statement.column_text(0);
      auto key = statement.column_text(1);
      auto value = statement.column_text(2);
      auto source = statement.column_text(3);
      // A row whose four columns do not all read as text is left out instead of failing the
      // answer. If the name has a built-in default, that default is shown.
      if (!group || !key || !value || !source) continue;
      stored.emplace(Name(std::move(*group), std::move(*key)),
                     std::pair(std::move(*value), std::move(*source)));
    }
  }

  std::map<std::string, json::Value> groups;
  for (const BuiltinDefault& d : kDefaults) {
    std::string value(d.value);
    std::string source = "default";
    if (auto found = stored.find(Name(d.group, d.key)); found != stored.end()) {
      value = found->second.first;
      source = found->second.second;
    }
    // Shows the retention as the parser would accept it: a stored "7" is below the minimum of 20,
    // so the entry reads "200" with source "default".
    if (d.group == "safety" && d.key == "flightRetentionEvents" &&
        !parse_flight_retention_setting(value)) {
      value = d.value;
      source = "default";
    }
    groups[std::string(d.group)].push_back(setting_entry(d.key, value, source));
  }
  for (const auto& [name, row] : stored) {
    // Names with a default were placed by the loop above and would otherwise appear twice. Retired
    // names stay hidden even while their rows exist.
    if (is_builtin_default(name) || is_retired_setting(name.first, name.second)) continue;
    groups[name.first].push_back(setting_entry(name.second, row.first, row.second));
  }

  json::Value answer = json::Value::array();
  // The map yields the groups sorted by id, so the order of the answer does not depend on the
  // order of the rows. The title key is built from the id, as in "settings.groups.updates".
  for (auto& [id, entries] : groups) {
    json::Value group = json::Value::object();
    group.set("entries", std::move(entries));
    group.set("id", id);
    group.set("titleKey", "settings.groups." + id);
    answer.push_back(std::move(group));
  }
  return answer;
}

// The first loop only checks, so a refusal at the third entry leaves the first two unwritten as
// well. The lock is taken after the checks.
Result<void> Settings::settings_write(const std::vector<SettingsWritePatch>& patch) const {
  for (const SettingsWritePatch& entry : patch) {
    const std::optional<std::string_view> value =
        entry.value ? std::optional<std::string_view>(*entry.value) : std::nullopt;
    // The cloud's own groups keep their refusal below; every other name must be catalogued.
    if (!is_cloud_managed_group(entry.group_id))
      VNT_TRY_VOID(check_setting_entry(entry.group_id, entry.key, value));
    // The organization's policy is asked before the value is judged, so its refusal is the one
    // reported when both would refuse.
    VNT_TRY_VOID(cloud_->cached_organization_policy(entry.group_id, entry.key, value));
    VNT_TRY_VOID(validate_setting_write(entry.group_id, entry.key, value));
    // This comes last so that a new value for cloud/apiUrl gets the endpoint message from
    // validate_setting_write. A reset of the same name passes that check and is stopped here.
    if (is_cloud_managed_group(entry.group_id)) {
      return invalid_request_error(
          "this setting is managed by Vantorel and cannot be changed here");
    }
  }

  VNT_TRY(auto guard, store::lock_app_db(store_));
  // Each statement commits by itself: a failure leaves the entries before it written.
  for (const SettingsWritePatch& entry : patch) {
    // A reset deletes the row instead of storing the default, so settings_get falls back to the
    // built-in value. Resetting a name that has no row succeeds too.
    if (!entry.value) {
      VNT_TRY_VOID(
          store::with_step(guard->execute("DELETE FROM settings WHERE group_id = ?1 AND key = ?2",
                                          entry.group_id, entry.key),
                           "cannot reset setting"));
      continue;
    }
    // The source is replaced along with the value, whatever it was before. When a patch names a
    // setting twice, the later entry wins.
    VNT_TRY_VOID(
        store::with_step(guard->execute("INSERT INTO settings (group_id, key, value, source) "
                                        "VALUES (?1, ?2, ?3, 'global') "
                                        "ON CONFLICT (group_id, key) DO UPDATE SET "
                                        "value = excluded.value, source = 'global'",
                                        entry.group_id, entry.key, *entry.value),
                         "cannot write setting"));
  }
  return Ok{};
}

Result<AiProviderSetting> Settings::ai_provider_setting() const {
  std::optional<std::string> stored;
  {
    VNT_TRY(auto guard, store::lock_app_db(store_));
    auto row = select_setting(guard.connection(), "ai", "provider");
    // A failed read counts as no stored choice and gives None, while a failed lock is returned as
    // an error. A stored text the parser refuses is an error as well.
    if (row && *row) {
      if (auto value = (*row)->column_text(0)) stored = std::move(value).value();
    }
  }
  if (!stored) return AiProviderSetting::None;
  return parse_ai_provider_setting(*stored);
}

// The check stays on unless the stored text is exactly "false". A failed lock, a failed read, a
// missing row, or another text such as "False" or "0" all give true.
bool Settings::update_auto_check_enabled() const {
  auto guard = store::lock_app_db(store_);
  if (!guard) return true;
  auto statement = (*guard)->prepare(
      "SELECT value FROM settings WHERE group_id = 'updates' AND key = 'autoCheck'");
  if (!statement) return true;
  auto has_row = statement->step();
  if (!has_row || !*has_row) return true;
  auto value = statement->column_text(0);
  return !(value && *value == "false");
}

// A failed lock or read is an error, but a missing row or an unusable text gives 100. A stored
// "250", for example, is outside 80 to 200 and becomes 100.
Result<std::uint32_t> Settings::initial_ui_scale() const {
  std::string stored;
  {
    VNT_TRY(auto guard, store::lock_app_db(store_));
    constexpr std::string_view step = "settings read failed";
    VNT_TRY(auto row,
            store::with_step(select_setting(guard.connection(), "appearance", "uiScale"), step));
    if (!row) return kDefaultUiScale;
    VNT_TRY(stored, store::with_step(row->column_text(0), step));
  }
  auto percent = parse_ui_scale_percent(stored);
  return percent ? *percent : kDefaultUiScale;
}

}  // namespace vnt::core
