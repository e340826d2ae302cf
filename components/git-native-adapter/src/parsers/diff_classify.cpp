// Language and image classification of a diffed path.
#include <array>
#include <utility>

#include "vantorel/base/text.h"
#include "vantorel/git-native-adapter/diff.h"

namespace vnt::git {
namespace {

using Pair = std::pair<std::string_view, std::string_view>;

// Looked up before the extension table, so the keys must be lowercase full file names.
// "cmakelists.txt" depends on this order, because "txt" is not in the extension table and would
// give no language.
constexpr std::array<Pair, 5> kWholeNames = {{
    {"dockerfile", "dockerfile"},
    {"containerfile", "dockerfile"},
    {"makefile", "makefile"},
    {"gnumakefile", "makefile"},
    {"cmakelists.txt", "cmake"},
}};

// Keys are lowercase and carry no dot, since they are compared with the text after the last dot of
// a lowercased name. A "h" header counts as C even beside C++ sources.
constexpr Pair kExtensions[] = {
    {"c", "c"},          {"h", "c"},           {"cc", "cpp"},        {"cp", "cpp"},
    {"hh", "cpp"},       {"cpp", "cpp"},       {"cxx", "cpp"},       {"hpp", "cpp"},
    {"hxx", "cpp"},      {"cs", "csharp"},     {"r", "r"},           {"rs", "rust"},
    {"go", "go"},        {"java", "java"},     {"kt", "kotlin"},     {"kts", "kotlin"},
    {"swift", "swift"},  {"py", "python"},     {"pyi", "python"},    {"rb", "ruby"},
    {"rake", "ruby"},    {"php", "php"},       {"lua", "lua"},       {"sql", "sql"},
    {"sh", "shellscript"}, {"zsh", "shellscript"}, {"bash", "shellscript"},
    {"fish", "shellscript"}, {"js", "javascript"}, {"mjs", "javascript"},
    {"cjs", "javascript"}, {"ts", "typescript"}, {"mts", "typescript"},
    {"cts", "typescript"}, {"jsx", "jsx"},     {"tsx", "tsx"},       {"vue", "vue"},
    {"svelte", "svelte"}, {"htm", "html"},     {"html", "html"},     {"css", "css"},
    {"scss", "scss"},    {"sass", "scss"},     {"less", "less"},     {"json", "json"},
    {"jsonc", "json"},   {"yml", "yaml"},      {"yaml", "yaml"},     {"toml", "toml"},
    {"xml", "xml"},      {"svg", "xml"},       {"md", "markdown"},   {"mdx", "markdown"},
    {"markdown", "markdown"},
};

constexpr std::array<std::string_view, 11> kImageExtensions = {
    "png", "jpg", "jpeg", "gif", "webp", "ico", "icns", "bmp", "avif", "tiff", "svg"};

}  // namespace

std::optional<std::string> language_for_path(std::string_view path) {
  std::size_t slash = path.rfind('/');
  std::string name = text::ascii_lowercase(slash == std::string_view::npos ? path
                                                                           : path.substr(slash + 1));
  for (const auto& [whole, language] : kWholeNames)
    if (name == whole) return std::string(language);
  // Only the last dot counts: "a.test.ts" gives "ts", and ".json" gives "json" although the dot is
  // its first character. A name ending in a dot leaves an empty extension, which matches no entry.
  std::size_t dot = name.rfind('.');
  if (dot == std::string::npos) return std::nullopt;
  std::string_view ext = std::string_view(name).substr(dot + 1);
  for (const auto& [candidate, language] : kExtensions)
    if (ext == candidate) return std::string(language);
  return std::nullopt;
}

bool is_image_path(std::string_view path) {
  std::string lower = text::ascii_lowercase(path);
  std::string_view view = lower;
  for (std::string_view ext : kImageExtensions) {
    // The strict size test leaves room for the dot that is checked next, so the index cannot fall
    // below zero. With "png", the path "png" fails on size, "xpng" fails on the dot, and ".png"
    // passes. An "svg" path is an image here and also "xml" in language_for_path.
    if (view.size() > ext.size() && view.substr(view.size() - ext.size()) == ext &&
        view[view.size() - ext.size() - 1] == '.')
      return true;
  }
  return false;
}

}  // namespace vnt::git
