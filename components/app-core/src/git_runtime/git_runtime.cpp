/*
 * Chooses the Git executable to run: the bundled one if it passes the checks against the manifest
 * built into the program, otherwise the first system Git that is new enough. check_sidecar yields
 * either a runtime or the reason for refusing it, and resolve_git_runtime_against keeps that
 * reason even when a system Git takes over. The problem's kind then selects the wire name, summary
 * and remedy shown to the user. The only lasting state is the built-in manifest, parsed once.
 */
#include "vantorel/app-core/git_runtime.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <system_error>

#include "sidecar.h"
#include "vantorel/base/text.h"
#include "vantorel/crypto/crypto.h"
#include "vantorel/files/files.h"
#include "vantorel/git-native-adapter/git-native-adapter.h"
#include "vantorel/json/value.h"
#include "vantorel/log/log.h"

namespace vnt::core {
namespace {

namespace fs = std::filesystem;

// Begins with a space because git_runtime_remedy appends it directly after a full sentence.
constexpr std::string_view kInstallHint =
    " On Debian or Ubuntu run \"sudo apt install git\"; on other systems install it with the "
    "system's package manager or from https://git-scm.com/downloads.";

std::string trimmed_line(std::string_view text) {
  return std::string(text::trim_unicode_whitespace(text));
}

struct ReadFailure {
  std::string text;  // the errno text
};

// The whole file as text.
Expected<std::string, ReadFailure> read_text_file(const fs::path& path) {
  // O_CLOEXEC keeps the descriptor from being inherited by programs this process starts.
  files::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) return ReadFailure{files::error_text(errno)};
  std::string text;
  char buffer[8192];
  for (;;) {
    const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    // End of file is the only successful way out; an empty file gives an empty string, which is
    // left to the manifest parser to judge.
    if (n == 0) return text;
    if (n < 0) {
      // A signal arrived before any data was read; that is no failure of the file, so the read is
      // repeated.
      if (errno == EINTR) continue;
      return ReadFailure{files::error_text(errno)};
    }
    text.append(buffer, static_cast<std::size_t>(n));
  }
}

// Copies the minimum version into the problem, so that git_runtime_remedy can name it later
// without the manifest.
GitRuntimeProblem problem(GitRuntimeProblemKind kind, std::string detail,
                          const SidecarManifest& builtin) {
  return GitRuntimeProblem{kind, std::move(detail), builtin.min_supported};
}

bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
  return text::ascii_lowercase(a) == text::ascii_lowercase(b);
}

// Why the shipped runtime cannot be used, or the runtime itself.
Expected<SelectedGitRuntime, GitRuntimeProblem> check_sidecar(
    const SidecarManifest& builtin, const std::optional<fs::path>& resource_folder) {
  using Kind = GitRuntimeProblemKind;
  auto fail = [&](Kind kind, std::string detail) {
    return unexpected(problem(kind, std::move(detail), builtin));
  };
  if (!resource_folder) {
    return fail(Kind::SidecarMissing,
                "This process was started without an application resource directory, so there "
                "is no bundled Git runtime to verify.");
  }
  const fs::path git_folder = *resource_folder / "resources" / "git";
  const fs::path manifest_path = git_folder / "manifest.json";
  auto manifest_text = read_text_file(manifest_path);
  if (!manifest_text) {
    return fail(Kind::SidecarMissing, "No Git sidecar manifest at " + manifest_path.string() +
                                          ": " + manifest_text.error().text + ".");
  }
  auto manifest = parse_sidecar_manifest(*manifest_text);
  if (!manifest) {
    return fail(Kind::SidecarUnusable, "The Git sidecar manifest at " + manifest_path.string() +
                                           " could not be read: " + manifest.error() + ".");
  }
  // The checksum built into the program is the reference; the manifest on disk must agree with it
  // but never replaces it. Changing the binary and its manifest together therefore still ends in a
  // refusal.
  const std::string pinned_checksum = trimmed_line(builtin.sha256);
  if (manifest->git_version != builtin.git_version ||
      manifest->min_supported != builtin.min_supported ||
      trimmed_line(manifest->sha256) != pinned_checksum) {
    return fail(Kind::SidecarUnusable,
                "The bundled Git manifest pins " + manifest->git_version + " (minimum " +
                    manifest->min_supported + ") but this build was compiled against " +
                    builtin.git_version + " (minimum " + builtin.min_supported + ").");
  }
  // Reached only when both manifests agree on an empty checksum. Nothing could be verified then,
  // so the runtime counts as missing and a binary that happens to be there is not looked at.
  if (pinned_checksum.empty()) {
    return fail(Kind::SidecarMissing, "The Git sidecar manifest pins " + builtin.git_version +
                                          " but records no checksum, so no Git binary has been "
                                          "vendored into this build yet.");
  }

  const fs::path executable = git_folder / "bin" / "git";
  std::error_code ec;
  // symlink_status does not follow links, so a link is seen as a link and refused below, rather
  // than being judged by its target.
  const fs::file_status status = fs::symlink_status(executable, ec);
  if (ec || !fs::exists(status)) {
    // Absence can show in the status alone, without an error code; the message then has to be
    // supplied here.
    const std::string why =
        ec ? ec.message() : std::make_error_code(std::errc::no_such_file_or_directory).message();
    return fail(Kind::SidecarMissing, "The manifest pins Git " + builtin.git_version +
                                          " but no binary is present at " + executable.string() +
                                          ": " + why + ".");
  }
  if (fs::is_directory(status) || fs::is_symlink(status)) {
    return fail(Kind::SidecarUnusable, executable.string() + " is not a regular file.");
  }
  // The hash comes before the version query, so a file with the wrong contents is refused before
  // it is asked anything.
  auto digest = crypto::sha256_file_hex(executable);
  if (!digest) {
    return fail(Kind::SidecarUnusable, executable.string() + " could not be read: " +
                                           files::error_text(digest.error()) + ".");
  }
  if (!equal_ignoring_ascii_case(*digest, pinned_checksum)) {
    return fail(Kind::SidecarChecksumMismatch, executable.string() + " hashes to " + *digest +
                                                   " but this build pins " + pinned_checksum + ".");
  }
  auto version = git::detect_git_version(executable);
  if (!version) {
    return fail(Kind::SidecarUnusable, executable.string() + " did not report a version: " +
                                           version.error().what_happened);
  }
  // Compared as text, because compare_dotted_versions treats different strings such as "2.43" and
  // "2.43.0" as equal.
  if (*version != builtin.git_version) {
    return fail(Kind::SidecarUnusable, executable.string() + " reports Git " + *version +
                                           " but this build pins " + builtin.git_version + ".");
  }
  // The version equals the built-in pin by now, so this refuses a manifest whose pin lies below
  // its own minimum.
  if (compare_dotted_versions(*version, builtin.min_supported) < 0) {
    return fail(Kind::SidecarUnusable, "The bundled Git is " + *version + ", below the " +
                                           builtin.min_supported + " this app requires.");
  }
  // Exceeding the tested range is only logged: with max_tested 2.49.0, a pinned 2.50.0 is still
  // accepted.
  if (compare_dotted_versions(*version, builtin.max_tested) > 0) {
    log::warn("app_core", "bundled Git is newer than the validated range",
              {log::Field("version", *version), log::Field("max_tested", builtin.max_tested)});
  }
  return SelectedGitRuntime{executable, *version, GitRuntimeSource::Bundled, true};
}

// The wire name, the error's summary and its recommended action, by kind; an empty remedy
// asks the user to install a current Git.
struct KindTexts {
  std::string_view name;
  std::string_view summary;
  std::string_view remedy;
};

// texts_of indexes this table with the enumerator's numeric value, so the rows must stay in the
// order of GitRuntimeProblemKind. A new kind needs its row at the same position, or lookups return
// another kind's texts or read past the end.
constexpr KindTexts kKindTexts[] = {
    {"sidecar-missing", "This build has no bundled Git runtime.",
     "Vantorel is using the Git already installed on this computer; no action is needed."},
    {"sidecar-wrong-architecture",
     "The bundled Git runtime does not match this computer's processor.",
     "Reinstall Vantorel from the signed release built for this computer's processor."},
    {"sidecar-checksum-mismatch", "The bundled Git runtime failed verification.",
     "This copy of Vantorel is damaged or was modified. Download it again from the official "
     "release page and reinstall it."},
    {"sidecar-unusable", "The bundled Git runtime could not be used.",
     "Reinstall Vantorel from a signed release. If it keeps happening, include the detail "
     "above in a support report."},
    {"system-git-too-old", "The installed Git is too old for Vantorel.", ""},
    {"no-git-found", "No Git executable was found.", ""},
};

const KindTexts& texts_of(GitRuntimeProblemKind kind) {
  return kKindTexts[static_cast<std::size_t>(kind)];
}

// The best rejected system Git, kept only so that the final error can name its version and place.
struct TooOldGit {
  fs::path location;
  std::string version;
};

// Reads the digits at the front and ignores the rest: "0-rc1" gives 0 and "12abc" gives 12. A
// piece without leading digits, or with a number too large for 64 bits, counts as 0.
std::uint64_t leading_number(std::string_view piece) {
  std::size_t digits = 0;
  while (digits < piece.size() && piece[digits] >= '0' && piece[digits] <= '9') ++digits;
  std::uint64_t number = 0;
  auto [end, error] = std::from_chars(piece.data(), piece.data() + digits, number);
  (void)end;
  return error == std::errc() ? number : 0;
}

// The result has at least one number, even for empty text. "2.43.0.windows.1" becomes 2, 43, 0, 0,
// 1, since "windows" has no leading digits.
std::vector<std::uint64_t> version_numbers(std::string_view text) {
  std::vector<std::uint64_t> numbers;
  for (;;) {
    const std::size_t dot = text.find('.');
    numbers.push_back(leading_number(text.substr(0, dot)));
    if (dot == std::string_view::npos) return numbers;
    text.remove_prefix(dot + 1);
  }
}

}  // namespace

std::string_view git_runtime_source_name(GitRuntimeSource source) {
  return source == GitRuntimeSource::Bundled ? "bundled" : "system";
}

std::string_view git_runtime_problem_kind_name(GitRuntimeProblemKind kind) {
  return texts_of(kind).name;
}

// The order is a preference: the first location with a new enough Git is taken.
std::vector<fs::path> default_system_git_locations() {
  return {"/usr/bin/git", "/usr/local/bin/git"};
}

const ParsedManifest& builtin_sidecar_manifest() {
  // A function-local static: parsed on first use, once, even with concurrent first callers.
  static const ParsedManifest parsed =
      parse_sidecar_manifest(broker::compiled_in_sidecar_manifest_text());
  // The reference stays valid until the program exits. A parse error is kept just like a good
  // manifest, so later calls return the same error.
  return parsed;
}

GitRuntimeResolution resolve_git_runtime_against(const ParsedManifest& builtin,
                                                 const std::optional<fs::path>& resource_folder,
                                                 const std::vector<fs::path>& system_locations) {
  // Without a valid manifest there is no minimum version to hold a system Git against, so the
  // search ends here with no runtime. The required version stays empty.
  if (!builtin) {
    return {std::nullopt, GitRuntimeProblem{GitRuntimeProblemKind::SidecarUnusable,
                                            "the compiled-in Git sidecar manifest is not valid: " +
                                                builtin.error(),
                                            {}}};
  }
  auto sidecar = check_sidecar(*builtin, resource_folder);
  if (sidecar) return {std::move(sidecar).value(), std::nullopt};
  GitRuntimeProblem sidecar_problem = std::move(sidecar).error();

  std::optional<TooOldGit> newest_too_old;
  for (const fs::path& location : system_locations) {
    std::error_code ec;
    // Follows links, unlike the check of the bundled binary, so a system Git may be a symbolic
    // link. Missing locations are passed over silently.
    if (!fs::is_regular_file(location, ec)) continue;
    auto version = git::detect_git_version(location);
    // A Git that reports no version is skipped and does not count as too old; if there is no
    // other, the result is NoGitFound.
    if (!version) continue;
    // The first acceptable Git wins, not the newest: with a minimum of 2.40, a 2.41 listed before
    // a 2.45 is chosen.
    if (compare_dotted_versions(*version, builtin->min_supported) >= 0) {
      // A runtime and a problem are returned together here, the problem saying why the bundled Git
      // was passed over. A caller must therefore test for the runtime and not take a filled
      // problem as failure.
      return {SelectedGitRuntime{location, *version, GitRuntimeSource::System, false},
              std::move(sidecar_problem)};
    }
    // Strictly greater, so of two equally old versions the earlier location is the one reported.
    if (!newest_too_old || compare_dotted_versions(*version, newest_too_old->version) > 0) {
      newest_too_old = TooOldGit{location, *version};
    }
  }

  GitRuntimeProblem none_found{GitRuntimeProblemKind::NoGitFound, {}, builtin->min_supported};
  std::string system_message;
  if (newest_too_old) {
    none_found.kind = GitRuntimeProblemKind::SystemGitTooOld;
    system_message = "The newest Git found is " + newest_too_old->version + " at " +
                     newest_too_old->location.string() + ", but Vantorel requires Git " +
                     builtin->min_supported + " or newer.";
  } else {
    std::string joined;
    for (const fs::path& location : system_locations) {
      if (!joined.empty()) joined += ", ";
      joined += location.string();
    }
    system_message = "None of the known Git locations (" + joined + ") provided a working binary.";
  }
  // Both reasons go into the detail, since the kind now describes only the system search and would
  // otherwise hide what was wrong with the bundled runtime.
  none_found.detail =
      system_message + " The bundled Git runtime was not usable either: " + sidecar_problem.detail;
  return {std::nullopt, std::move(none_found)};
}

GitRuntimeResolution resolve_git_runtime(const std::optional<fs::path>& resource_folder,
                                         const std::vector<fs::path>& system_locations) {
  return resolve_git_runtime_against(builtin_sidecar_manifest(), resource_folder, system_locations);
}

// Only the two kinds about system Git have an empty remedy and reach the built sentence. The empty
// required version of an invalid built-in manifest never shows up in it, because that problem is
// SidecarUnusable, which has its own remedy.
std::string git_runtime_remedy(const GitRuntimeProblem& problem) {
  const KindTexts& texts = texts_of(problem.kind);
  if (!texts.remedy.empty()) return std::string(texts.remedy);
  return "Install Git " + problem.required_version + " or newer, then restart Vantorel." +
         std::string(kInstallHint);
}

// The texts are for the reader; the details carry the kind's wire name, so that a program can tell
// the cases apart without parsing prose.
VntError git_runtime_unavailable_error(const GitRuntimeProblem& problem) {
  const std::string_view summary = texts_of(problem.kind).summary;
  json::Value details = json::Value::object();
  details.set("kind", git_runtime_problem_kind_name(problem.kind));
  return VntError::from_texts("VNT-GIT-RUNTIME-0008", std::string(summary), problem.detail,
                              "Repositories on disk are untouched; Vantorel ran no Git command.",
                              git_runtime_remedy(problem))
      .with_details(details.dump());
}

// Compares number by number, not as text, so 2.9 is below 2.10. The shorter version is padded with
// zeros: "2.43" equals "2.43.0", while "2.43.0.windows.1" is above it because of its fifth number.
std::strong_ordering compare_dotted_versions(std::string_view a, std::string_view b) {
  const std::vector<std::uint64_t> left = version_numbers(a);
  const std::vector<std::uint64_t> right = version_numbers(b);
  for (std::size_t i = 0; i < std::max(left.size(), right.size()); ++i) {
    const std::uint64_t l = i < left.size() ? left[i] : 0;
    const std::uint64_t r = i < right.size() ? right[i] : 0;
    if (l != r) return l <=> r;
  }
  return std::strong_ordering::equal;
}

}  // namespace vnt::core
