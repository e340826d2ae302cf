// The workspace document: the portable part of app.db as one JSON value, exported under one
// lock and imported in one transaction. Each table is read and written by its owner (the
// settings store, the catalogue, the change sets' store, the policy engine); this file
// decides what travels and how a row looks in the document.
#include "vantorel/app-core/settings.h"

#include "vantorel/app-core/app-core.h"


#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "../settings/setting_rows.h"
#include "vantorel/base/text.h"
#include "vantorel/base/version.h"
#include "vantorel/cloud-sync/cloud-sync.h"
#include "vantorel/git-domain/git-domain.h"
#include "vantorel/json/json.h"
#include "vantorel/log/log.h"
#include "vantorel/policy-engine/policy-engine.h"
#include "vantorel/repo-discovery/repo-discovery.h"

namespace vnt::core {
namespace {

constexpr std::string_view kAppVersion = product_version();
// Written into each export and also the highest version workspace_import accepts. Raising it makes
// builds that still have the lower number refuse the new documents.
constexpr std::uint64_t kFormatVersion = 1;

// Consulted in both directions: export leaves out rows of other groups, and import counts them as
// excluded. Adding a group here therefore makes its settings both leave and enter.
constexpr std::string_view kPortableGroups[] = {
    "safety",      "doctor",      "editors",       "appearance",
    "diff-tools",  "git-runtime", "notifications", "repo-defaults"};

bool is_portable_group(std::string_view group) {
  for (std::string_view portable : kPortableGroups)
    if (group == portable) return true;
  return false;
}

// Has static lifetime, so array_member can return a reference to it after the call has ended.
const json::Value::Array kNoRows;

// A section that is missing or is not an array reads as empty, so a document without it imports
// zero rows instead of failing. The reference otherwise points into `document`, which must outlive
// it.
const json::Value::Array& array_member(const json::Value& document, std::string_view key) {
  const json::Value* member = document.find(key);
  if (!member || !member->is_array()) return kNoRows;
  return member->as_array();
}

// Returns nullptr both for a missing member and for one of another type, so callers need a single
// check. The pointer is into `row` and is valid only as long as that is.
const std::string* string_member(const json::Value& row, std::string_view key) {
  const json::Value* member = row.find(key);
  if (!member || !member->is_string()) return nullptr;
  return &member->as_string();
}

// Eight-four-four-four-twelve hex digits: the shape of every catalogue id, which later
// becomes a folder name, so nothing else may come in from a document.
bool is_uuid_text(std::string_view text) {
  // 32 digits and 4 dashes make 36. The length check comes first, so the dash positions 8, 13, 18
  // and 23 below exist. Digits of either case pass; a slash or a dot fails at whatever position it
  // stands.
  if (text.size() != 36) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (c != '-') return false;
      continue;
    }
    const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (!hex) return false;
  }
  return true;
}

VntError repository_row_refused(std::string_view reason) {
  return invalid_request_error("cannot import repositories row: " + std::string(reason));
}

// The checks that need no database: the id's shape and a catalogue document of that id.
Result<void> vet_repository_rows(const json::Value::Array& rows) {
  // Stops at the first bad row and refuses the whole list, unlike settings rows, which
  // workspace_import skips one by one.
  for (const json::Value& row : rows) {
    const std::string* id = string_member(row, "id");
    if (!id || !is_uuid_text(*id)) {
      return repository_row_refused("the id " + (id ? json::quote(*id) : std::string("(none)")) +
                                    " is not a repository id");
    }
    const std::string* document = string_member(row, "json");
    if (!document) return repository_row_refused("the entry " + *id + " has no catalogue document");
    auto repository = Repository::from_catalogue_json(*document);
    if (!repository) {
      return repository_row_refused("the catalogue document of " + *id +
                                    " cannot be read: " + repository.error().message);
    }
    // The id appears twice, as a column and inside the catalogue document. If they could differ,
    // the shape check above would have vetted one id while the document carried another.
    if (repository->id != *id) {
      return repository_row_refused("the catalogue document of " + *id +
                                    " describes another repository");
    }
  }
  return Ok{};
}

// Maps a JSON value to what a column can hold. Booleans become 1 or 0, and arrays and objects
// become their JSON text, so json_of would later give them back as a number and a string.
store::DbValue db_value_of(const json::Value& value) {
  switch (value.kind()) {
    case json::Value::Kind::Null: return std::monostate{};
    case json::Value::Kind::Boolean: return static_cast<std::int64_t>(value.as_bool() ? 1 : 0);
    case json::Value::Kind::Unsigned: {
      const std::uint64_t number = value.as_unsigned();
      // The database integer is signed. 9223372036854775807 still fits; 9223372036854775808 is one
      // too many and is stored as a double, which may round larger numbers.
      if (number > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
        return static_cast<double>(number);
      return static_cast<std::int64_t>(number);
    }
    case json::Value::Kind::Signed: return value.as_signed();
    case json::Value::Kind::Float: return value.as_double();
    case json::Value::Kind::String: return value.as_string();
    case json::Value::Kind::Array:
    case json::Value::Kind::Object: return value.dump();
  }
  return std::monostate{};
}

// A document row as its owner writes it: each member a column; anything but an object has
// no columns, so every column is written NULL.
std::vector<store::DbRow> db_rows_of(const json::Value::Array& rows) {
  std::vector<store::DbRow> converted;
  converted.reserve(rows.size());
  for (const json::Value& row : rows) {
    store::DbRow& out = converted.emplace_back();
    // The empty row has already been added, so the result keeps one entry per input row.
    if (!row.is_object()) continue;
    for (const auto& member : row.as_object())
      out.columns.emplace_back(member.key, db_value_of(member.value));
  }
  return converted;
}

// A stored row as the document carries it: INTEGER as an integer, REAL as a number (null
// when not finite), TEXT with invalid UTF-8 replaced, NULL and BLOB as null.
json::Value json_of(const store::DbRow& row) {
  json::Value object = json::Value::object();
  for (const auto& [column, stored] : row.columns) {
    // Stays untouched for NULL, BLOB and non-finite REAL, and is then stored as null. The column
    // is still set below, so each exported row shows all its columns. JSON has no form for NaN or
    // infinity.
    json::Value value;
    if (const auto* number = std::get_if<std::int64_t>(&stored)) {
      value = json::Value(*number);
    } else if (const auto* real = std::get_if<double>(&stored)) {
      if (std::isfinite(*real)) value = json::Value(*real);
    } else if (const auto* text = std::get_if<std::string>(&stored)) {
      value = json::Value(text::lossy_utf8(*text));
    }
    object.set(column, std::move(value));
  }
  return object;
}

json::Value json_of(const std::vector<store::DbRow>& rows) {
  json::Value array = json::Value::array();
  for (const store::DbRow& row : rows) array.push_back(json_of(row));
  return array;
}

// A settings row object travels when its "group_id" is a portable group and the setting is
// not retired.
bool is_settings_row_portable(const json::Value& row) {
  const std::string* group = string_member(row, "group_id");
  if (!group || !is_portable_group(*group)) return false;
  const std::string* key = string_member(row, "key");
  // A row without a key is still asked about, with an empty key, instead of being dropped here.
  return !is_retired_setting(*group, key ? std::string_view(*key) : std::string_view());
}

}  // namespace

// Reads all sections while `guard` is alive, so another holder of the lock cannot change one table
// between two reads. A failing reader ends the export with its error; no partial document is
// returned.
Result<json::Value> Settings::workspace_export() const {
  VNT_TRY(auto guard, store::lock_app_db(store_));
  store::Connection& db = guard.connection();

  VNT_TRY(auto settings, export_setting_rows(db));
  json::Value portable = json::Value::array();
  for (const store::DbRow& row : settings) {
    json::Value object = json_of(row);
    // Tested after conversion because the portability check reads the document form of a row, not
    // the stored one.
    if (is_settings_row_portable(object)) portable.push_back(std::move(object));
  }

  json::Value document = json::Value::object();
  document.set("formatVersion", kFormatVersion);
  document.set("exportedAt", utc_now());
  document.set("appVersion", kAppVersion);
  document.set("settings", std::move(portable));

  VNT_TRY(auto repositories, discovery::catalogue::export_catalogue_rows(db));
  document.set("repositories", json_of(repositories));
  VNT_TRY(auto change_sets, store::export_change_set_rows(db));
  document.set("changeSets", json_of(change_sets));
  VNT_TRY(auto change_set_repositories, store::export_change_set_repository_rows(db));
  document.set("changeSetRepositories", json_of(change_set_repositories));
  VNT_TRY(auto policies, policy::export_local_policy_rows(db));
  document.set("localPolicies", json_of(policies));
  return document;
}

// Works in two stages. Settings are staged, policies filtered and repository rows vetted first, so
// a document refused there has written nothing. Then the lock is taken and everything is written
// in one transaction, whose commit comes last: a writer that fails returns before it.
Result<json::Value> Settings::workspace_import(const json::Value& document) const {
  const json::Value* version = document.find("formatVersion");
  // Only an unsigned number counts as a version; the string "1" is refused just like a missing
  // member.
  if (!version || version->kind() != json::Value::Kind::Unsigned)
    return invalid_request_error("workspace document has no formatVersion");
  if (version->as_unsigned() > kFormatVersion) {
    return invalid_request_error("workspace document formatVersion " +
                                 std::to_string(version->as_unsigned()) +
                                 " is newer than this app understands (1): update Vantorel "
                                 "instead of editing the document down");
  }

  // A settings row that passed the checks, kept until the transaction is open.
  struct StagedSetting {
    std::string group, key;
    std::optional<std::string> value;
    std::string source;
  };
  std::vector<StagedSetting> staged;
  std::uint64_t skipped_excluded = 0;
  std::uint64_t skipped_invalid = 0;
  std::uint64_t skipped_locked = 0;
  for (const json::Value& row : array_member(document, "settings")) {
    const std::string* group = string_member(row, "group_id");
    const std::string* key = string_member(row, "key");
    // Rows without a usable group or key are passed over and appear in none of the counts.
    if (!group || group->empty() || !key || key->empty()) continue;
    const std::string* source = string_member(row, "source");
    // A value that is absent, null or not a string becomes nullopt, and is checked and written as
    // no value.
    const std::string* text = string_member(row, "value");
    const std::optional<std::string_view> value =
        text ? std::optional<std::string_view>(*text) : std::nullopt;
    // The order of the checks decides the counter: a retired setting in a group that does not
    // travel counts as invalid, not as excluded.
    if (is_retired_setting(*group, *key)) {
      ++skipped_invalid;
      continue;
    }
    if (!is_portable_group(*group) || (source && *source == "organization-policy")) {
      ++skipped_excluded;
      continue;
    }
    // Asked with the value itself, so the answer can depend on what the row would set. A row that
    // is not admitted is left out and the import goes on.
    if (!cloud_->cached_organization_policy(*group, *key, value)) {
      ++skipped_locked;
      continue;
    }
    // A refused value costs only its own row, and the log names the group, key and reason.
    if (auto refused = validate_setting_write(*group, *key, value); !refused) {
      log::warn("app_core",
                "workspace document carries a setting value this build refuses; skipping the row",
                {{"group", *group}, {"key", *key}, {"why", refused.error().what_happened}});
      ++skipped_invalid;
      continue;
    }
    // Copies the strings, and a row that names no source is written as "global".
    staged.push_back({*group, *key, text ? std::optional<std::string>(*text) : std::nullopt,
                      source ? *source : std::string("global")});
  }

  json::Value::Array policies;
  // Organization policies are not taken from a document. Rows with any other source, or none, go
  // on to the policy engine.
  for (const json::Value& row : array_member(document, "localPolicies")) {
    const std::string* source = string_member(row, "source");
    if (source && *source == "organization") {
      ++skipped_excluded;
      continue;
    }
    policies.push_back(row);
  }
  // Consents are not imported, only counted: three entries add three to the excluded rows.
  skipped_excluded += array_member(document, "aiFeatureConsents").size();
  VNT_TRY_VOID(vet_repository_rows(array_member(document, "repositories")));

  VNT_TRY(auto guard, store::lock_app_db(store_));
  store::Connection& db = guard.connection();
  VNT_TRY(auto transaction, store::with_step(db.begin(store::TransactionKind::deferred),
                                             "cannot begin import transaction"));
  // A failure here returns from the whole import, so no setting is committed without the others.
  for (const StagedSetting& row : staged)
    VNT_TRY_VOID(import_setting(db, row.group, row.key, row.value, row.source));
  json::Value counts = json::Value::object();
  VNT_TRY(std::int64_t repositories,
          discovery::catalogue::import_catalogue_rows(
              db, db_rows_of(array_member(document, "repositories"))));
  counts.set("repositories", repositories);
  VNT_TRY(std::int64_t change_sets,
          store::import_change_set_rows(db, db_rows_of(array_member(document, "changeSets"))));
  counts.set("changeSets", change_sets);
  VNT_TRY(std::int64_t change_set_repositories,
          store::import_change_set_repository_rows(
              db, db_rows_of(array_member(document, "changeSetRepositories"))));
  counts.set("changeSetRepositories", change_set_repositories);
  VNT_TRY(std::int64_t local_policies, policy::import_local_policy_rows(db, db_rows_of(policies)));
  counts.set("localPolicies", local_policies);
  VNT_TRY_VOID(store::with_step(transaction.commit(), "cannot commit workspace import"));

  // The staged size is the number written, since one failed write would have returned earlier.
  // Take five settings rows, one each without a key, retired, outside the portable groups, locked
  // and accepted: settings, skippedInvalidValue, skippedExcluded and skippedLockedByPolicy each
  // gain 1, and the row without a key shows nowhere.
  counts.set("settings", staged.size());
  counts.set("skippedExcluded", skipped_excluded);
  counts.set("skippedInvalidValue", skipped_invalid);
  counts.set("skippedLockedByPolicy", skipped_locked);
  return counts;
}

}  // namespace vnt::core
