// Self-update of the desktop program: reading the release manifest, deciding whether a
// release is an update and whether it is mandatory, verifying a package's minisign
// signature, downloading it and putting it in place of the running AppImage.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vantorel/base/expected.h"
#include "vantorel/http/http.h"
#include "vantorel/json/value.h"

namespace vnt::updates {

// The version compiled into this program: the current version of every comparison.
inline constexpr std::string_view kProgramVersion = "0.1.18";
// The https URL of the stable channel's manifest on the build's release host.
std::string_view update_manifest_url();
// The base64 of the minisign public-key file set when the program was built; empty when the
// build set none, which makes every package fail verification.
std::string_view update_public_key();
// The channel named by a manifest URL: the folder that holds the file, else "stable".
std::string release_channel(std::string_view manifest_url);
// "linux-<arch>-appimage" then "linux-<arch>", the architecture this program was built for.
std::vector<std::string> default_target_keys();

// ---- Versions ----------------------------------------------------------------------------

struct SemanticVersion {
  uint64_t major = 0, minor = 0, patch = 0;
  std::vector<std::string> pre;    // pre-release identifiers
  std::vector<std::string> build;  // build identifiers
  std::string text() const;        // normal form, without any leading "v"
};
// Reads a semantic version; any number of leading "v" is ignored.
Expected<SemanticVersion, std::string> parse_semantic_version(std::string_view text);
// Semantic-version precedence, then the build part: <0, 0 or >0.
int compare_versions(const SemanticVersion& a, const SemanticVersion& b);
// Trimmed, at least three "."-separated unsigned numbers (a leading "+" allowed); parts
// after the third are ignored. Nothing when the text is not such a version.
std::optional<std::array<uint64_t, 3>> parse_plain_version(std::string_view text);

// ---- Publication date --------------------------------------------------------------------

struct DateTime {
  int64_t year = 0;
  unsigned month = 1, day = 1, hour = 0, minute = 0, second = 0;
  uint32_t nanosecond = 0;
  int32_t offset_seconds = 0;  // east of UTC is positive
};
// RFC 3339. The error is the reason alone (the caller wraps it).
Expected<DateTime, std::string> parse_rfc3339(std::string_view text);
// "2025-03-01 9:05:07.25 +02:00:00".
std::string format_publication_date(const DateTime& when);

// ---- Manifest ----------------------------------------------------------------------------

struct PlatformEntry {
  std::string url;
  std::string signature;  // base64 of the whole minisign signature file
};

struct Release {
  SemanticVersion version;
  std::optional<std::string> notes;
  std::optional<DateTime> pub_date;
  std::optional<std::map<std::string, PlatformEntry>> platforms;
  std::optional<PlatformEntry> single;  // top-level "url"/"signature" when no "platforms"
  json::Value document;                 // the whole manifest as read
};
// Reads the release members of a manifest body. Fails with the reader's text.
Expected<Release, std::string> read_release_manifest(std::string_view body);

// A release newer than this program that has a package for this platform.
struct FoundUpdate {
  std::string version;
  std::optional<std::string> notes;
  std::optional<DateTime> pub_date;
  PlatformEntry package;
  json::Value document;
};
// Nothing when the release is not strictly newer than `current` or lists no entry for any
// of `target_keys`.
std::optional<FoundUpdate> select_update(const Release& release, const SemanticVersion& current,
                                         const std::vector<std::string>& target_keys);
// Nothing when the product object names a channel other than `channel`.
std::optional<FoundUpdate> filter_release_channel(std::optional<FoundUpdate> found,
                                                  std::string_view channel);

// ---- Forms --------------------------------------------------------------------------------

struct UpdateInfo {
  std::string current_version;
  std::string version;
  std::optional<std::string> notes;
  std::optional<std::string> pub_date;
  bool mandatory = false;
  static UpdateInfo from_update(const FoundUpdate& found,
                                std::string_view current_version = kProgramVersion);
  friend bool operator==(const UpdateInfo&, const UpdateInfo&) = default;
};

struct UpdateCheckResult {
  std::string current_version;
  bool update_available = false;
  std::optional<UpdateInfo> update;
};

struct DownloadProgress {
  uint64_t downloaded = 0;
  std::optional<uint64_t> total;
};

std::string to_json(const UpdateInfo& info);
std::string to_json(const UpdateCheckResult& result);
std::string to_json(const DownloadProgress& progress);

// ---- Verification ------------------------------------------------------------------------

// Checks `path` against a minisign signature and public key, both the base64 of the whole
// minisign file, as minisign does: the key id must match, the signature (prehashed "ED" or
// legacy "Ed") must cover the file, and the global signature must cover the trusted comment.
// Fails with the text of the first failing step.
Expected<void, std::string> verify_minisign_file(const std::filesystem::path& path,
                                                 std::string_view public_key_base64,
                                                 std::string_view signature_base64);
Expected<void, std::string> verify_minisign(std::string_view data,
                                            std::string_view public_key_base64,
                                            std::string_view signature_base64);

// ---- State and events --------------------------------------------------------------------

// Where the shell's events go; fire and forget.
class EventSink {
 public:
  virtual ~EventSink() = default;
  virtual void emit(std::string_view window, std::string_view event,
                    std::string payload_json) = 0;
};

// The last update found, shared by the checks; never stored on disk.
class UpdateState {
 public:
  std::optional<UpdateInfo> get() const;
  void put(UpdateInfo info);
  std::optional<UpdateInfo> take();

 private:
  mutable std::mutex mutex_;
  std::optional<UpdateInfo> info_;
};

// Stores or clears the state and tells the window "main".
std::optional<UpdateInfo> apply_check_result(UpdateState& state, EventSink& events,
                                             const std::optional<FoundUpdate>& found);

// ---- Updater ------------------------------------------------------------------------------

struct UpdaterConfig {
  std::string manifest_url{update_manifest_url()};
  std::string current_version{kProgramVersion};
  std::vector<std::string> target_keys = default_target_keys();
  std::string public_key{update_public_key()};  // base64 of the minisign public-key file
};

inline constexpr uint64_t kMaxPackageBytes = uint64_t{1} << 30;

class Updater {
 public:
  Updater(http::HttpTransport& transport, UpdaterConfig config);

  // Fetches the manifest. Nothing when no update applies to this program.
  Expected<std::optional<FoundUpdate>, std::string> check();

  // Streams the package into a new 0600 file in `folder` (at most kMaxPackageBytes),
  // reporting every chunk, then verifies it. The file is removed on any failure.
  Expected<std::filesystem::path, std::string> download(
      const FoundUpdate& update, const std::filesystem::path& folder,
      const std::function<void(const DownloadProgress&)>& progress);

  const UpdaterConfig& config() const { return config_; }

 private:
  http::HttpTransport& transport_;
  UpdaterConfig config_;
};

// The reply of "update_check" (written with to_json), or the check's text.
Expected<UpdateCheckResult, std::string> update_check(Updater& updater, UpdateState& state,
                                                EventSink& events);
// The reply of "update_status": the stored update or "null". Never contacts the host.
std::string update_status(const UpdateState& state);

// ---- Installation --------------------------------------------------------------------------

class Installer {
 public:
  virtual ~Installer() = default;
  // What the package will replace; checked before anything is downloaded.
  virtual Expected<std::filesystem::path, std::string> target() = 0;
  // Puts the verified package in place. On success it does not return: the new copy is
  // started and this process ends with exit code 0.
  virtual Expected<void, std::string> install(const std::filesystem::path& package) = 0;
};

// Whether the bytes start like a type-2 AppImage (ELF, then "AI\x02" at offset 8).
bool is_appimage(std::string_view head);

// Replaces the AppImage named by $APPIMAGE and starts it again with `arguments`.
class AppImageInstaller final : public Installer {
 public:
  explicit AppImageInstaller(std::vector<std::string> arguments);
  Expected<std::filesystem::path, std::string> target() override;
  Expected<void, std::string> install(const std::filesystem::path& package) override;

 private:
  std::vector<std::string> arguments_;
};

// The body of "update_install": a fresh check, the download next to the target, the
// verification and the installation. The state keeps the update after every failure.
Expected<void, std::string> update_install(Updater& updater, UpdateState& state,
                                           EventSink& events, Installer& installer);

// ---- Daily check -------------------------------------------------------------------------

class UpdateLoop {
 public:
  struct Hooks {
    std::function<bool()> auto_check_enabled;  // read before every check
    std::function<void(std::chrono::seconds)> sleep;
  };
  UpdateLoop(Updater& updater, UpdateState& state, EventSink& events, Hooks hooks);
  // The wait before the next check, after running one round.
  std::chrono::seconds round();
  // 5 s, then rounds for ever (or `rounds` times, for tests).
  void run(std::optional<std::size_t> rounds = std::nullopt);

 private:
  Updater& updater_;
  UpdateState& state_;
  EventSink& events_;
  Hooks hooks_;
};

}  // namespace vnt::updates
