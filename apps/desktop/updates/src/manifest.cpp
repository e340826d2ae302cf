#include "vantorel/updates/updates.h"

#include "vantorel/json/json.h"

namespace vnt::updates {
namespace {

std::string kind_name(const json::Value& v) {
  switch (v.kind()) {
    case json::Value::Kind::Null: return "null";
    case json::Value::Kind::Boolean: return "boolean";
    case json::Value::Kind::String: return "string";
    case json::Value::Kind::Array: return "sequence";
    case json::Value::Kind::Object: return "map";
    default: return "number";
  }
}

std::string wrong_type(std::string_view key, const json::Value& v, std::string_view expected) {
  return "invalid type: " + kind_name(v) + " for `" + std::string(key) + "`, expected " +
         std::string(expected);
}

Expected<std::optional<std::string>, std::string> optional_text(const json::Value& doc,
                                                                std::string_view key) {
  const json::Value* v = doc.find(key);
  if (!v || v->is_null()) return std::optional<std::string>();
  if (!v->is_string()) return wrong_type(key, *v, "a string");
  return std::optional<std::string>(v->as_string());
}

Expected<PlatformEntry, std::string> read_entry(const json::Value& v, std::string_view key) {
  if (!v.is_object()) return wrong_type(key, v, "a map");
  PlatformEntry entry;
  for (auto [name, out] : {std::pair{"url", &entry.url}, std::pair{"signature", &entry.signature}}) {
    const json::Value* member = v.find(name);
    if (!member) return "missing field `" + std::string(name) + "`";
    if (!member->is_string()) return wrong_type(name, *member, "a string");
    *out = member->as_string();
  }
  return entry;
}

}  // namespace

Expected<Release, std::string> read_release_manifest(std::string_view body) {
  auto parsed = json::parse(body);
  if (!parsed) return std::move(parsed).error().message;
  Release release;
  release.document = std::move(parsed).value();
  const json::Value& doc = release.document;
  if (!doc.is_object()) return wrong_type("manifest", doc, "a map");

  const json::Value* version = doc.find("version");
  if (!version) version = doc.find("name");
  if (!version) return std::string("missing field `version`");
  if (!version->is_string()) return wrong_type("version", *version, "a string");
  auto semantic = parse_semantic_version(version->as_string());
  if (!semantic) return std::move(semantic).error();
  release.version = std::move(semantic).value();

  auto notes = optional_text(doc, "notes");
  if (!notes) return std::move(notes).error();
  release.notes = std::move(notes).value();

  auto date = optional_text(doc, "pub_date");
  if (!date) return std::move(date).error();
  if (date.value()) {
    auto when = parse_rfc3339(*date.value());
    if (!when) return "invalid value for `pub_date`: " + when.error();
    release.pub_date = when.value();
  }

  if (const json::Value* platforms = doc.find("platforms")) {
    if (!platforms->is_object()) return wrong_type("platforms", *platforms, "a map");
    std::map<std::string, PlatformEntry> entries;
    for (const auto& member : platforms->as_object()) {
      auto entry = read_entry(member.value, member.key);
      if (!entry) return std::move(entry).error();
      entries.emplace(member.key, std::move(entry).value());
    }
    release.platforms = std::move(entries);
    return release;
  }
  const json::Value* url = doc.find("url");
  if (!url || !url->is_string()) return std::string("the `url` field was not set on the updater response");
  const json::Value* signature = doc.find("signature");
  if (!signature || !signature->is_string())
    return std::string("the `signature` field was not set on the updater response");
  release.single = PlatformEntry{url->as_string(), signature->as_string()};
  return release;
}

std::optional<FoundUpdate> select_update(const Release& release, const SemanticVersion& current,
                                         const std::vector<std::string>& target_keys) {
  if (compare_versions(release.version, current) <= 0) return std::nullopt;
  const PlatformEntry* package = release.single ? &*release.single : nullptr;
  if (release.platforms) {
    package = nullptr;
    for (const auto& key : target_keys) {
      auto found = release.platforms->find(key);
      if (found != release.platforms->end()) {
        package = &found->second;
        break;
      }
    }
  }
  if (!package) return std::nullopt;
  return FoundUpdate{release.version.text(), release.notes, release.pub_date, *package,
                     release.document};
}

std::optional<FoundUpdate> filter_release_channel(std::optional<FoundUpdate> found,
                                                  std::string_view channel) {
  if (!found) return found;
  const json::Value* product = found->document.find("vantorel");
  if (!product || !product->is_object()) return found;
  const json::Value* named = product->find("channel");
  if (named && named->is_string() && named->as_string() != channel) return std::nullopt;
  return found;
}

UpdateInfo UpdateInfo::from_update(const FoundUpdate& found, std::string_view current_version) {
  UpdateInfo info;
  info.current_version = std::string(current_version);
  info.version = found.version;
  info.notes = found.notes;
  if (found.pub_date) info.pub_date = format_publication_date(*found.pub_date);
  const json::Value* product = found.document.find("vantorel");
  if (!product || !product->is_object()) return info;
  if (const json::Value* m = product->find("mandatory"); m && m->is_bool() && m->as_bool()) {
    info.mandatory = true;
    return info;
  }
  const json::Value* minimum = product->find("minSupportedVersion");
  if (!minimum || !minimum->is_string()) return info;
  const auto ours = parse_plain_version(current_version);
  const auto oldest = parse_plain_version(minimum->as_string());
  info.mandatory = ours && oldest && *ours < *oldest;
  return info;
}

}  // namespace vnt::updates
