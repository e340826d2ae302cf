// The composer's path rules: test paths, the source a test exercises, parent directories,
// and the kind of a changed file. Lowering touches ASCII letters only, so positions found in
// a lowered copy are positions in the path itself.
#include "composer_text.h"

#include "vantorel/base/text.h"
#include "vantorel/semantic-composer/semantic-composer.h"

namespace vnt::semantic_composer {
namespace {

bool ends_with_any(std::string_view text, std::initializer_list<std::string_view> endings) {
  for (std::string_view ending : endings)
    if (text.ends_with(ending)) return true;
  return false;
}

bool contains_any(std::string_view text, std::initializer_list<std::string_view> parts) {
  for (std::string_view part : parts)
    if (text.find(part) != std::string_view::npos) return true;
  return false;
}

}  // namespace

bool is_test_path(std::string_view lowered) {
  if (contains_any(lowered, {".test.", ".spec."})) return true;
  if (lowered.size() >= 8 && ends_with_any(lowered, {"_test.rs", "_spec.rs"})) return true;
  return contains_any(lowered, {"/tests/", "__tests__/"});
}

std::string paired_source_path(std::string_view path) {
  const std::string lowered = text::ascii_lowercase(path);
  std::size_t marker = lowered.find(".test.");
  if (marker == std::string::npos) marker = lowered.find(".spec.");
  if (marker != std::string::npos) {
    constexpr std::size_t kMarkerBytes = 6;
    std::string source(path.substr(0, marker));
    source += '.';
    source += path.substr(marker + kMarkerBytes);
    return source;
  }
  if (lowered.size() >= 8 && ends_with_any(lowered, {"_test.rs", "_spec.rs"}))
    return std::string(path.substr(0, path.size() - 8)) + ".rs";
  return std::string(path);
}

std::string parent_directory(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? std::string() : std::string(path.substr(0, slash));
}

FileKind classify_path(std::string_view path, std::string_view first_line) {
  const std::string lowered = text::ascii_lowercase(path);
  const std::string_view l = lowered;
  const std::string_view b = base_name(l);
  if (ends_with_any(b, {".lock", "-lock.json", "-lock.yaml"})) return FileKind::Generated;
  if (contains_any(l, {".pb."})) return FileKind::Generated;
  if (l.starts_with("dist/") || contains_any(l, {"/dist/"})) return FileKind::Generated;
  if (contains_any(first_line, {"generated", "auto-generated", "do not edit"}))
    return FileKind::Generated;
  if (l.starts_with("db/migrations/") || l.starts_with("migrations/")) return FileKind::Migration;
  if (is_test_path(l)) return FileKind::Test;
  if (l.ends_with(".md") || l.starts_with("docs/")) return FileKind::Docs;
  if (ends_with_any(b, {".json", ".toml", ".yaml", ".yml", ".ini"})) return FileKind::Config;
  return FileKind::Source;
}

}  // namespace vnt::semantic_composer
