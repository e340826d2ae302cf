#include "vantorel/updates/updates.h"

#include <cerrno>
#include <charconv>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "vantorel/files/files.h"

namespace vnt::updates {

std::string_view update_public_key() { return VNT_UPDATE_PUBLIC_KEY; }

std::string_view update_manifest_url() {
  return "https://" VNT_RELEASE_HOST "/releases/stable/latest.json";
}

std::string release_channel(std::string_view url) {
  const auto scheme = url.find("://");
  std::string_view path = scheme == std::string_view::npos ? url : url.substr(scheme + 3);
  const auto slash = path.find('/');
  path = slash == std::string_view::npos ? std::string_view() : path.substr(slash);
  if (const auto end = path.find_first_of("?#"); end != std::string_view::npos)
    path = path.substr(0, end);
  const auto last = path.rfind('/');
  if (last == std::string_view::npos) return "stable";
  path = path.substr(0, last);
  const auto previous = path.rfind('/');
  const std::string_view segment =
      previous == std::string_view::npos ? path : path.substr(previous + 1);
  return segment.empty() ? "stable" : std::string(segment);
}

std::vector<std::string> default_target_keys() {
#if defined(__x86_64__)
  const std::string arch = "x86_64";
#elif defined(__aarch64__)
  const std::string arch = "aarch64";
#else
  const std::string arch = "unknown";
#endif
  return {"linux-" + arch + "-appimage", "linux-" + arch};
}

std::optional<UpdateInfo> UpdateState::get() const {
  std::lock_guard lock(mutex_);
  return info_;
}

void UpdateState::put(UpdateInfo info) {
  std::lock_guard lock(mutex_);
  info_ = std::move(info);
}

std::optional<UpdateInfo> UpdateState::take() {
  std::lock_guard lock(mutex_);
  std::optional<UpdateInfo> out = std::move(info_);
  info_.reset();
  return out;
}

std::optional<UpdateInfo> apply_check_result(UpdateState& state, EventSink& events,
                                             const std::optional<FoundUpdate>& found) {
  if (found) {
    UpdateInfo info = UpdateInfo::from_update(*found);
    state.put(info);
    events.emit("main", "update-available", to_json(info));
    return info;
  }
  if (state.take()) events.emit("main", "update-cleared", "null");
  return std::nullopt;
}

Updater::Updater(http::HttpTransport& transport, UpdaterConfig config)
    : transport_(transport), config_(std::move(config)) {}

Expected<std::optional<FoundUpdate>, std::string> Updater::check() {
  auto current = parse_semantic_version(config_.current_version);
  if (!current) return std::move(current).error();
  auto response = http::get_whole(transport_, {config_.manifest_url, {{"Accept", "application/json"}}});
  if (!response) return std::move(response).error();
  const int status = response->head.status;
  if (status == 204) return std::optional<FoundUpdate>();
  if (status < 200 || status > 299)
    return std::string("Could not fetch a valid release JSON from the remote");
  auto release = read_release_manifest(response->body);
  if (!release) return std::move(release).error();
  return filter_release_channel(select_update(*release, *current, config_.target_keys),
                                release_channel(config_.manifest_url));
}

namespace {

// A Content-Length of visible ASCII that reads as an unsigned decimal number.
std::optional<uint64_t> announced_length(const http::ResponseHead& head) {
  const auto value = head.header("Content-Length");
  if (!value || value->empty()) return std::nullopt;
  for (char c : *value)
    if (c < 0x21 || c > 0x7e) return std::nullopt;
  uint64_t n = 0;
  auto [end, ec] = std::from_chars(value->data(), value->data() + value->size(), n);
  if (ec != std::errc() || end != value->data() + value->size()) return std::nullopt;
  return n;
}

}  // namespace

Expected<std::filesystem::path, std::string> Updater::download(
    const FoundUpdate& update, const std::filesystem::path& folder,
    const std::function<void(const DownloadProgress&)>& progress) {
  std::string name = (folder / ".vantorel-update-XXXXXX").string();
  files::UniqueFd fd(::mkostemp(name.data(), O_CLOEXEC));  // mkostemp creates it 0600
  if (!fd) return "could not create a file in '" + folder.string() + "': " + files::error_text(errno);
  const std::filesystem::path path = name;
  auto fail = [&](std::string text) -> Expected<std::filesystem::path, std::string> {
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
    return text;
  };

  DownloadProgress so_far;
  http::ResponseHandler handler;
  handler.on_head = [&](const http::ResponseHead& head) -> Expected<void, std::string> {
    if (head.status < 200 || head.status > 299) {
      std::string status = std::to_string(head.status);
      if (auto reason = http::reason_phrase(head.status); !reason.empty())
        status += " " + std::string(reason);
      return "`Download request failed with status: " + status + "`";
    }
    so_far.total = announced_length(head);
    return {};
  };
  handler.on_chunk = [&](std::string_view chunk) -> Expected<void, std::string> {
    if (so_far.downloaded + chunk.size() > kMaxPackageBytes)
      return std::string("the update package is larger than 1 GiB");
    if (auto written = files::write_all(fd.get(), chunk); !written)
      return "could not write '" + path.string() + "': " + files::error_text(written.error());
    so_far.downloaded += chunk.size();
    if (progress) progress(so_far);
    return {};
  };
  auto head = transport_.get({update.package.url, {{"Accept", "application/octet-stream"}}}, handler);
  if (!head) return fail(std::move(head).error());
  if (::fsync(fd.get()) != 0) return fail("could not write '" + path.string() + "': " + files::error_text(errno));
  fd.reset();
  auto verified = verify_minisign_file(path, config_.public_key, update.package.signature);
  if (!verified) return fail(std::move(verified).error());
  return path;
}

Expected<UpdateCheckResult, std::string> update_check(Updater& updater, UpdateState& state,
                                                EventSink& events) {
  auto found = updater.check();
  if (!found) return std::move(found).error();
  auto info = apply_check_result(state, events, *found);
  return UpdateCheckResult{updater.config().current_version, info.has_value(), info};
}

std::string update_status(const UpdateState& state) {
  auto info = state.get();
  return info ? to_json(*info) : std::string("null");
}

Expected<void, std::string> update_install(Updater& updater, UpdateState& state,
                                           EventSink& events, Installer& installer) {
  auto found = updater.check();
  if (!found) return std::move(found).error();
  apply_check_result(state, events, *found);
  if (!*found) return std::string("No update is available.");
  auto target = installer.target();
  if (!target) return std::move(target).error();
  auto package = updater.download(**found, target->parent_path(), [&](const DownloadProgress& p) {
    events.emit("main", "update-progress", to_json(p));
  });
  if (!package) return std::move(package).error();
  auto installed = installer.install(*package);
  if (!installed) {
    std::error_code ignored;
    std::filesystem::remove(*package, ignored);
  }
  return installed;
}

UpdateLoop::UpdateLoop(Updater& updater, UpdateState& state, EventSink& events, Hooks hooks)
    : updater_(updater), state_(state), events_(events), hooks_(std::move(hooks)) {}

std::chrono::seconds UpdateLoop::round() {
  if (hooks_.auto_check_enabled && !hooks_.auto_check_enabled()) return std::chrono::seconds(86400);
  auto found = updater_.check();
  // A failed background check is not shown anywhere; it is simply tried again sooner.
  if (!found) return std::chrono::seconds(300);
  apply_check_result(state_, events_, *found);
  return std::chrono::seconds(86400);
}

void UpdateLoop::run(std::optional<std::size_t> rounds) {
  hooks_.sleep(std::chrono::seconds(5));
  for (std::size_t done = 0; !rounds || done < *rounds; ++done) hooks_.sleep(round());
}

}  // namespace vnt::updates
