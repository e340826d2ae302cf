// The shell's self-update service: the one updater with its transport and installer, the
// shared record of the last update found, and the daily check thread.
#pragma once

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "vantorel/http/http.h"
#include "vantorel/updates/updates.h"

namespace vnt::shell {

class EventEmitter;

// What set-up builds the service from. The product uses the defaults: the build's manifest
// URL over the system's trust store, the key built into the program and the AppImage
// installer. Tests replace them (only the test bridge exposes them as flags).
struct UpdateOptions {
  std::optional<std::string> manifest_url;
  // Extra trust anchors (PEM) for the release host.
  std::optional<std::filesystem::path> ca_file;
  // Base64 of a minisign public-key file.
  std::optional<std::string> public_key;
  std::shared_ptr<http::HttpTransport> transport;  // default: libcurl
  std::shared_ptr<updates::Installer> installer;   // default: AppImageInstaller
  bool start_loop = true;                          // the daily check thread
};

// The update events ("update-available", "update-cleared", "update-progress") reach the
// window "main" only; a failed delivery is dropped without a log.
class MainWindowEvents final : public updates::EventSink {
 public:
  explicit MainWindowEvents(std::shared_ptr<EventEmitter> app) : app_(std::move(app)) {}
  void emit(std::string_view window, std::string_view event, std::string payload_json) override;

 private:
  std::shared_ptr<EventEmitter> app_;
};

// Shared by the update commands and the check thread for the life of the process.
class UpdateService {
 public:
  UpdateService(std::shared_ptr<http::HttpTransport> transport, updates::UpdaterConfig config,
                std::shared_ptr<updates::EventSink> events,
                std::shared_ptr<updates::Installer> installer);
  // Stops the check thread (it is waiting between checks, or ends after its check).
  ~UpdateService();

  updates::Updater& updater() { return updater_; }
  updates::UpdateState& state() { return state_; }
  const updates::UpdateState& state() const { return state_; }
  updates::EventSink& events() { return *events_; }
  updates::Installer& installer() { return *installer_; }

  // Starts the daily check once; `auto_check_enabled` is read before every check.
  void start_loop(std::function<bool()> auto_check_enabled);

 private:
  void sleep_for(std::chrono::seconds wait);

  std::shared_ptr<http::HttpTransport> transport_;
  updates::Updater updater_;
  updates::UpdateState state_;
  std::shared_ptr<updates::EventSink> events_;
  std::shared_ptr<updates::Installer> installer_;

  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  std::thread loop_;
};

// The service as set-up builds it; the error is the text of the part that could not be made
// (an unreadable CA or key file).
Expected<std::shared_ptr<UpdateService>, std::string> make_update_service(
    std::shared_ptr<EventEmitter> app, const UpdateOptions& options,
    std::vector<std::string> program_arguments);

}  // namespace vnt::shell
