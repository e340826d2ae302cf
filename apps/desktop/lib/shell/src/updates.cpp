/*
 * Runs the update checks on a background thread and builds the service from the start-up options.
 * make_update_service fills in a transport and an installer where none were given, and start_loop
 * then starts the one thread, which alternates a round of the loop with a sleep. The stopping
 * flag, guarded by the mutex and signalled through the condition variable, ends that sleep early
 * so the destructor can join. Update events go out through MainWindowEvents, which drops delivery
 * failures.
 */
#include "vantorel/shell/updates.h"

#include <fstream>
#include <utility>

#include "vantorel/shell/events.h"

namespace vnt::shell {

void MainWindowEvents::emit(std::string_view window, std::string_view event,
                            std::string payload_json) {
  // Update events are a courtesy to the page: a failed delivery is not worth a log line.
  try {
    (void)app_->emit(window, event, std::move(payload_json));
  } catch (const std::exception&) {
  }
}

// updater_ is built from *transport_, so the transport must not be null and must be declared
// before updater_ in the class.
UpdateService::UpdateService(std::shared_ptr<http::HttpTransport> transport,
                             updates::UpdaterConfig config,
                             std::shared_ptr<updates::EventSink> events,
                             std::shared_ptr<updates::Installer> installer)
    : transport_(std::move(transport)),
      updater_(*transport_, std::move(config)),
      events_(std::move(events)),
      installer_(std::move(installer)) {}

UpdateService::~UpdateService() {
  {
    std::lock_guard lock(mutex_);
    // Set under the lock so that a sleeper between testing the flag and going to sleep cannot miss
    // the wake-up. The join must follow, because the thread uses this object's members.
    stopping_ = true;
  }
  wake_.notify_all();
  if (loop_.joinable()) loop_.join();
}

// Returns at once when the service is already stopping; the predicate also keeps a spurious
// wake-up from cutting the wait short.
void UpdateService::sleep_for(std::chrono::seconds wait) {
  std::unique_lock lock(mutex_);
  wake_.wait_for(lock, wait, [this] { return stopping_; });
}

void UpdateService::start_loop(std::function<bool()> auto_check_enabled) {
  std::lock_guard lock(mutex_);
  // A second call, or one made during shutdown, leaves things as they are.
  if (loop_.joinable() || stopping_) return;
  loop_ = std::thread([this, enabled = std::move(auto_check_enabled)] {
    updates::UpdateLoop loop(updater_, state_, *events_,
                             {enabled, [this](std::chrono::seconds wait) { sleep_for(wait); }});
    // The loop's own schedule, one round at a time so that the service can stop it between
    // checks.
    auto stopping = [this] {
      // Takes the mutex itself, as sleep_for does, so neither may be called with it held.
      std::lock_guard held(mutex_);
      return stopping_;
    };
    // The first check comes five seconds after the start; from then on each round returns how long
    // to wait for the next.
    sleep_for(std::chrono::seconds(5));
    while (!stopping()) sleep_for(loop.round());
  });
}

namespace {

// The error text when the file cannot be opened for reading.
std::optional<std::string> unreadable(const std::filesystem::path& path, std::string_view what) {
  std::ifstream in(path, std::ios::binary);
  if (in) return std::nullopt;
  return "cannot read the " + std::string(what) + " \"" + path.string() + "\"";
}

// Strips the line ends and blanks around the text: " key\n" becomes "key", and text of nothing
// else becomes empty.
std::string trimmed(std::string text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  const auto last = text.find_last_not_of(" \t\r\n");
  return text.substr(first, last - first + 1);
}

}  // namespace

Expected<std::shared_ptr<UpdateService>, std::string> make_update_service(
    std::shared_ptr<EventEmitter> app, const UpdateOptions& options,
    std::vector<std::string> program_arguments) {
  updates::UpdaterConfig config;
  if (options.manifest_url) config.manifest_url = *options.manifest_url;
  if (options.public_key) config.public_key = trimmed(*options.public_key);

  std::shared_ptr<http::HttpTransport> transport = options.transport;
  // The certificate file is looked at only when the transport is made here; a transport passed in
  // is used as it is.
  if (!transport) {
    http::CurlOptions curl;
    if (options.ca_file) {
      // Read once here so that a missing file is a start-up error, not a failed check later.
      if (auto refused = unreadable(*options.ca_file, "certificate file")) return *refused;
      curl.ca_file = *options.ca_file;
    }
    transport = http::make_curl_transport(std::move(curl));
  }
  std::shared_ptr<updates::Installer> installer = options.installer;
  if (!installer) installer = std::make_shared<updates::AppImageInstaller>(std::move(program_arguments));
  return std::make_shared<UpdateService>(std::move(transport), std::move(config),
                                         std::make_shared<MainWindowEvents>(std::move(app)),
                                         std::move(installer));
}

}  // namespace vnt::shell
