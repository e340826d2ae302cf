#include "vantorel/testing/hostile_repository.h"

#include <algorithm>
#include <array>

namespace vnt::testing {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kDriver = "hostile";

// Hooks that reads, fetches and the writes the tests run could reach.
constexpr std::array<std::string_view, 12> kHooks = {
    "post-index-change", "reference-transaction", "pre-auto-gc",  "post-checkout",
    "post-merge",        "pre-commit",            "prepare-commit-msg", "commit-msg",
    "post-commit",       "post-rewrite",          "pre-rebase",   "pre-push"};

void make_executable(const fs::path& path) {
  fs::permissions(path, fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
}

std::string quoted(const fs::path& path) { return "'" + path.string() + "'"; }

// The upstream repository: every file routed through the hostile drivers.
GitRepo make_upstream() {
  GitRepo upstream;
  // b.dat has no diff driver of its own, so that a diff of it reaches diff.external.
  upstream.write(".gitattributes", "* filter=hostile merge=hostile\na.txt diff=hostile\n");
  upstream.git({"add", ".gitattributes"});
  upstream.commit("base", "a.txt", "one\n");
  upstream.commit("data", "b.dat", "bee\n");
  return upstream;
}

GitRepo clone_of(const GitRepo& upstream, const fs::path& at) {
  upstream.git({"clone", "-q", upstream.root().string(), at.string()});
  return GitRepo::adopt(at);
}

void write_hooks(const fs::path& folder, const fs::path& markers) {
  fs::create_directories(folder);
  for (std::string_view hook : kHooks) {
    const fs::path script = folder / std::string(hook);
    write_file(script, "#!/bin/sh\n: > " + quoted(markers / ("hook." + std::string(hook))) +
                           "\nexit 0\n");
    make_executable(script);
  }
}

}  // namespace

std::string hostile_key(const std::string& pattern) {
  const std::size_t star = pattern.find('*');
  if (star == std::string::npos) return pattern;
  return pattern.substr(0, star) + std::string(kDriver) + pattern.substr(star + 1);
}

HostileRepository::HostileRepository(const std::vector<std::string>& keys, HooksAt hooks)
    : upstream_(make_upstream()), repo_(clone_of(upstream_, dir_.path() / "hostile")) {
  markers_ = dir_.path() / "markers";
  fs::create_directories(markers_);
  fs::create_directories(scratch());
  // Leaves the marker named by its first argument, then passes content through where Git
  // reads it back (clean, smudge, textconv) and fails otherwise.
  program_ = dir_.path() / "program.sh";
  write_file(program_,
             "#!/bin/sh\nname=$1\nshift\n: > " + quoted(markers_) + "/\"$name\"\n"
             "case \"$name\" in\n"
             "  filter.*.clean|filter.*.smudge) exec cat ;;\n"
             "  diff.*.textconv) exec cat \"$1\" ;;\n"
             "  diff.*) exit 0 ;;\n"
             "esac\nexit 1\n");
  make_executable(program_);

  upstream_.commit("more", "c.txt", "sea\n");
  // One pack now, a second from the next fetch: more than gc.autoPackLimit below.
  repo_.git({"repack", "-q", "-a", "-d"});
  write_hooks(root() / ".git" / "hooks", markers_);
  const fs::path hook_folder = dir_.path() / "hooks";
  write_hooks(hook_folder, markers_);
  for (const std::string& pattern : keys) {
    const std::string key = hostile_key(pattern);
    if (key == "core.hooksPath") {
      switch (hooks) {
        case HooksAt::GitHooks: break;
        case HooksAt::LocalConfig: repo_.git({"config", key, hook_folder.string()}); break;
        case HooksAt::WorktreeConfig:
          repo_.git({"config", "extensions.worktreeConfig", "true"});
          repo_.git({"config", "--worktree", key, hook_folder.string()});
          break;
        case HooksAt::Include: {
          const fs::path included = dir_.path() / "included.config";
          write_file(included, "[core]\n\thooksPath = " + hook_folder.string() + "\n");
          repo_.git({"config", "include.path", included.string()});
          break;
        }
      }
      continue;
    }
    repo_.git({"config", key, program_for(key)});
  }
  // A fetch that brings a second pack reaches automatic gc and its pre-auto-gc hook.
  repo_.git({"config", "transfer.unpackLimit", "1"});
  repo_.git({"config", "gc.auto", "1"});
  repo_.git({"config", "gc.autoPackLimit", "1"});
  repo_.git({"config", "gc.autoDetach", "false"});
  repo_.write("a.txt", "two\n");
}

std::string HostileRepository::program_for(const std::string& marker) const {
  // A program of its own per key: Git starts some of them without a shell.
  const fs::path wrapper = dir_.path() / ("program-" + marker);
  write_file(wrapper, "#!/bin/sh\nexec " + quoted(program_) + " '" + marker + "' \"$@\"\n");
  make_executable(wrapper);
  return wrapper.string();
}

std::vector<std::string> HostileRepository::markers() const {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(markers_))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

void HostileRepository::clear_markers() const {
  for (const auto& entry : fs::directory_iterator(markers_)) fs::remove(entry.path());
}

}  // namespace vnt::testing
