// The workspace document: the portable part of app.db as one JSON value, exported under one
// lock and imported in one transaction.
#include "workspace_document.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>
#include <string>
#include <utility>
#include <vector>

#include "vantorel/app-core/app-core.h"
#include "vantorel/base/text.h"
#include "vantorel/git-domain/area_errors.h"
#include "vantorel/git-domain/git_errors.h"
#include "vantorel/git-domain/time.h"
#include "vantorel/json/json.h"
#include "vantorel/log/log.h"

namespace vnt::core {
namespace {

constexpr std::string_view kAppVersion = "0.1.18";
constexpr std::uint64_t kFormatVersion = 1;

constexpr std::string_view kPortableGroups[] = {
    "safety",      "doctor",      "editors",       "appearance",
    "diff-tools",  "git-runtime", "notifications", "repo-defaults"};

bool is_portable_group(std::string_view group) {
  for (std::string_view portable : kPortableGroups)
    if (group == portable) return true;
  return false;
}

struct TableColumns {
  std::string_view key;    // member of the document
  std::string_view table;  // table written
  std::vector<std::string_view> columns;
};

const std::vector<TableColumns>& imported_tables() {
  static const std::vector<TableColumns> tables = {
      {"repositories", "repositories", {"id", "canonical_hash", "json", "last_opened_at"}},
      {"changeSets",
       "change_sets",
       {"id", "title", "owner_json", "linked_issue_json", "environment", "phase",
        "shared_with_team", "compensation_plan_json", "release_manifest_id", "branch_template",
        "created_at", "updated_at"}},
      {"changeSetRepositories",
       "change_set_repositories",
       {"change_set_id", "repository_id", "base_branch", "working_branch", "worktree_path",
        "depends_on_json", "commits_ahead", "push_state", "pr_number", "pr_url", "ci_state",
        "checkpoint_created", "position"}},
      {"localPolicies",
       "local_policies",
       {"id", "scope", "scope_target", "name", "document_json", "locked", "source",
        "created_at", "updated_at"}},
  };
  return tables;
}

const json::Value::Array kNoRows;

const json::Value::Array& array_member(const json::Value& document, std::string_view key) {
  const json::Value* member = document.find(key);
  if (!member || !member->is_array()) return kNoRows;
  return member->as_array();
}

const std::string* string_member(const json::Value& row, std::string_view key) {
  const json::Value* member = row.find(key);
  if (!member || !member->is_string()) return nullptr;
  return &member->as_string();
}

// Eight-four-four-four-twelve hex digits: the shape of every catalogue id, which later
// becomes a folder name, so nothing else may come in from a document.
bool is_uuid_text(std::string_view text) {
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
    if (repository->id != *id) {
      return repository_row_refused("the catalogue document of " + *id +
                                    " describes another repository");
    }
  }
  return Ok{};
}

// A repository row may replace its own entry, never another one that shares its folder:
// INSERT OR REPLACE would silently delete that entry and orphan its capsules and history.
Result<void> refuse_foreign_hash(store::Connection& db, const json::Value& row) {
  const std::string* id = string_member(row, "id");
  const std::string* hash = string_member(row, "canonical_hash");
  if (!id || !hash) return Ok{};
  VNT_TRY(auto statement,
          store::with_step(db.prepare("SELECT id FROM repositories WHERE canonical_hash = ?1 "
                                      "AND id <> ?2"),
                           "cannot import repositories row"));
  VNT_TRY_VOID(store::with_step(statement.bind_all(*hash, *id), "cannot import repositories row"));
  VNT_TRY(bool taken, store::with_step(statement.step(), "cannot import repositories row"));
  if (!taken) return Ok{};
  VNT_TRY(std::string other, store::with_step(statement.column_text(0),
                                              "cannot import repositories row"));
  return repository_row_refused("the folder of " + *id + " is already catalogued as " + other);
}

DbBinding binding_of(const json::Value* value) {
  if (!value) return std::monostate{};
  switch (value->kind()) {
    case json::Value::Kind::Null: return std::monostate{};
    case json::Value::Kind::Boolean: return static_cast<std::int64_t>(value->as_bool() ? 1 : 0);
    case json::Value::Kind::Unsigned: {
      const std::uint64_t number = value->as_unsigned();
      if (number > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
        return static_cast<double>(number);
      return static_cast<std::int64_t>(number);
    }
    case json::Value::Kind::Signed: return value->as_signed();
    case json::Value::Kind::Float: return value->as_double();
    case json::Value::Kind::String: return value->as_string();
    case json::Value::Kind::Array:
    case json::Value::Kind::Object: return value->dump();
  }
  return std::monostate{};
}

store::DbResult<void> bind_value(store::Statement& statement, int index, const DbBinding& value) {
  return std::visit(
      [&](const auto& held) -> store::DbResult<void> {
        if constexpr (std::is_same_v<std::decay_t<decltype(held)>, std::monostate>) {
          return statement.bind(index, std::nullopt);
        } else {
          return statement.bind(index, held);
        }
      },
      value);
}

}  // namespace

bool is_settings_row_portable(const json::Value& row) {
  const std::string* group = string_member(row, "group_id");
  if (!group || !is_portable_group(*group)) return false;
  const std::string* key = string_member(row, "key");
  return !is_retired_setting(*group, key ? std::string_view(*key) : std::string_view());
}

Result<std::vector<json::Value>> query_rows_as_json(store::Connection& db, std::string_view sql) {
  auto prepared = db.prepare(sql);
  if (!prepared) return prepared.error().to_store_error("cannot prepare export query");
  store::Statement& statement = *prepared;
  if (auto unbound = statement.require_no_parameters(); !unbound)
    return unbound.error().to_store_error("cannot read export rows");
  std::vector<std::string> names;
  for (int i = 0; i < statement.column_count(); ++i) names.push_back(statement.column_name(i));

  std::vector<json::Value> rows;
  for (;;) {
    auto has_row = statement.step();
    if (!has_row) return has_row.error().to_store_error("cannot read export row");
    if (!*has_row) break;
    json::Value row = json::Value::object();
    for (int i = 0; i < statement.column_count(); ++i) {
      json::Value value;
      switch (statement.column_type(i)) {
        case store::ColumnType::integer: {
          auto number = statement.column_int64(i);
          if (!number) return number.error().to_store_error("cannot read export row");
          value = json::Value(*number);
          break;
        }
        case store::ColumnType::real: {
          auto number = statement.column_double(i);
          if (!number) return number.error().to_store_error("cannot read export row");
          if (std::isfinite(*number)) value = json::Value(*number);
          break;
        }
        case store::ColumnType::text: {
          auto stored = statement.column_text(i);
          if (!stored) return stored.error().to_store_error("cannot read export row");
          value = json::Value(text::lossy_utf8(*stored));
          break;
        }
        case store::ColumnType::blob:
        case store::ColumnType::null: break;
      }
      row.set(names[static_cast<std::size_t>(i)], std::move(value));
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

Result<std::int64_t> upsert_rows_from_json(store::Connection& db, const json::Value::Array& rows,
                                           std::string_view table,
                                           const std::vector<std::string_view>& columns) {
  std::string names;
  std::string placeholders;
  for (std::size_t i = 0; i < columns.size(); ++i) {
    if (i > 0) {
      names += ", ";
      placeholders += ", ";
    }
    names += columns[i];
    placeholders += "?" + std::to_string(i + 1);
  }
  std::string sql = "INSERT OR REPLACE INTO " + std::string(table) + " (" + names +
                    ") VALUES (" + placeholders + ")";
  if (table == "repositories") {
    // Replacing would delete the entry first, and with it (by its foreign keys) the provider
    // links of that repository: an entry that exists is updated in place instead.
    sql = "INSERT INTO repositories (" + names + ") VALUES (" + placeholders +
          ") ON CONFLICT (id) DO UPDATE SET canonical_hash = excluded.canonical_hash, "
          "json = excluded.json, last_opened_at = excluded.last_opened_at";
  }
  const std::string step = "cannot import " + std::string(table) + " row";
  VNT_TRY(auto statement, store::with_step(db.prepare(sql), step));
  std::int64_t written = 0;
  for (const json::Value& row : rows) {
    if (table == "repositories") VNT_TRY_VOID(refuse_foreign_hash(db, row));
    statement.reset();
    statement.clear_bindings();
    for (std::size_t i = 0; i < columns.size(); ++i) {
      const json::Value* member = row.is_object() ? row.find(columns[i]) : nullptr;
      VNT_TRY_VOID(store::with_step(
          bind_value(statement, static_cast<int>(i + 1), binding_of(member)), step));
    }
    VNT_TRY_VOID(store::with_step(statement.run(), step));
    ++written;
  }
  return written;
}

Result<json::Value> AppCore::workspace_export() const {
  VNT_TRY(auto guard, store::lock_app_db(store));
  store::Connection& db = guard.connection();

  VNT_TRY(auto settings,
          query_rows_as_json(db, "SELECT group_id, key, value, source FROM settings "
                                 "ORDER BY group_id, key"));
  json::Value portable = json::Value::array();
  for (json::Value& row : settings)
    if (is_settings_row_portable(row)) portable.push_back(std::move(row));

  json::Value document = json::Value::object();
  document.set("formatVersion", kFormatVersion);
  document.set("exportedAt", now_utc_text());
  document.set("appVersion", kAppVersion);
  document.set("settings", std::move(portable));

  const std::pair<std::string_view, std::string_view> tables[] = {
      {"repositories",
       "SELECT id, canonical_hash, json, last_opened_at FROM repositories ORDER BY id"},
      {"changeSets", "SELECT * FROM change_sets ORDER BY id"},
      {"changeSetRepositories",
       "SELECT * FROM change_set_repositories ORDER BY change_set_id, repository_id"},
      {"localPolicies", "SELECT * FROM local_policies ORDER BY id"},
  };
  for (const auto& [key, sql] : tables) {
    VNT_TRY(auto rows, query_rows_as_json(db, sql));
    document.set(key, json::Value(std::move(rows)));
  }
  return document;
}

Result<json::Value> AppCore::workspace_import(const json::Value& document) const {
  const json::Value* version = document.find("formatVersion");
  if (!version || version->kind() != json::Value::Kind::Unsigned)
    return invalid_request_error("workspace document has no formatVersion");
  if (version->as_unsigned() > kFormatVersion) {
    return invalid_request_error("workspace document formatVersion " +
                                 std::to_string(version->as_unsigned()) +
                                 " is newer than this app understands (1): update Vantorel "
                                 "instead of editing the document down");
  }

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
    if (!group || group->empty() || !key || key->empty()) continue;
    const std::string* source = string_member(row, "source");
    const std::string* text = string_member(row, "value");
    const std::optional<std::string_view> value =
        text ? std::optional<std::string_view>(*text) : std::nullopt;
    if (is_retired_setting(*group, *key)) {
      ++skipped_invalid;
      continue;
    }
    if (!is_portable_group(*group) || (source && *source == "organization-policy")) {
      ++skipped_excluded;
      continue;
    }
    if (!cloud->cached_organization_policy(*group, *key, value)) {
      ++skipped_locked;
      continue;
    }
    if (auto refused = validate_setting_write(*group, *key, value); !refused) {
      log::warn("app_core",
                "workspace document carries a setting value this build refuses; skipping the row",
                {{"group", *group}, {"key", *key}, {"why", refused.error().what_happened}});
      ++skipped_invalid;
      continue;
    }
    staged.push_back({*group, *key, text ? std::optional<std::string>(*text) : std::nullopt,
                      source ? *source : std::string("global")});
  }

  json::Value::Array policies;
  for (const json::Value& row : array_member(document, "localPolicies")) {
    const std::string* source = string_member(row, "source");
    if (source && *source == "organization") {
      ++skipped_excluded;
      continue;
    }
    policies.push_back(row);
  }
  skipped_excluded += array_member(document, "aiFeatureConsents").size();
  VNT_TRY_VOID(vet_repository_rows(array_member(document, "repositories")));

  VNT_TRY(auto guard, store::lock_app_db(store));
  store::Connection& db = guard.connection();
  VNT_TRY(auto transaction, store::with_step(db.begin(store::TransactionKind::deferred),
                                             "cannot begin import transaction"));
  for (const StagedSetting& row : staged) {
    VNT_TRY_VOID(store::with_step(
        db.execute("INSERT INTO settings (group_id, key, value, source) VALUES (?1, ?2, ?3, ?4) "
                   "ON CONFLICT (group_id, key) DO UPDATE SET value = ?3, source = ?4",
                   row.group, row.key, row.value, row.source),
        "cannot import setting"));
  }
  json::Value counts = json::Value::object();
  for (const TableColumns& table : imported_tables()) {
    const json::Value::Array& rows =
        table.key == "localPolicies" ? policies : array_member(document, table.key);
    VNT_TRY(std::int64_t written, upsert_rows_from_json(db, rows, table.table, table.columns));
    counts.set(table.key, written);
  }
  VNT_TRY_VOID(store::with_step(transaction.commit(), "cannot commit workspace import"));

  counts.set("settings", staged.size());
  counts.set("skippedExcluded", skipped_excluded);
  counts.set("skippedInvalidValue", skipped_invalid);
  counts.set("skippedLockedByPolicy", skipped_locked);
  return counts;
}

}  // namespace vnt::core
