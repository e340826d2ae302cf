// The shell's own small commands and the hand-over of URLs to the system's browser.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "vantorel/git-domain/git-domain.h"

namespace vnt::cloud {
class CloudSync;
}

namespace vnt::shell {

// The name under which this computer is offered at cloud sign-in: COMPUTERNAME when set,
// else the host name; trimmed, one ".local" suffix removed, at most 64 characters;
// "Vantorel desktop" when nothing usable is left. Never fails.
std::string device_label();
// The rules of device_label applied to one raw name (none: no name could be read).
std::string device_label_from(std::optional<std::string_view> raw_name);

// Hands `url`, as one argument, to xdg-open (found on PATH) without waiting for the browser.
// None on success, else the system's message.
std::optional<std::string> open_external_url(std::string_view url);

// What the cloud openers need of the cloud session; the cloud component implements it. Each
// call holds the pending record's lock while it checks and opens, and returns the opener's
// result (none, or the system's message) or the VntError that kept it from opening.
class CloudOpeners {
 public:
  virtual ~CloudOpeners() = default;
  virtual Result<std::optional<std::string>> open_cloud_sign_in_approval() = 0;
  virtual Result<std::optional<std::string>> open_provider_authorization_page(
      std::string_view attempt_id) = 0;
};

// The cloud openers over the core's cloud service, each link handed to `open` (the system's
// browser unless a test records it instead).
class CoreCloudOpeners final : public CloudOpeners {
 public:
  using Opener = std::function<std::optional<std::string>(std::string_view)>;
  explicit CoreCloudOpeners(const cloud::CloudSync& cloud, Opener open = open_external_url);

  // Whichever sign-in is pending: the command names no attempt.
  Result<std::optional<std::string>> open_cloud_sign_in_approval() override;
  // The page of the pending provider authorization of `attempt_id`: the id checked before
  // any lock, then the cloud's checks (a stored session, the attempt still pending, its
  // destination again) under its pending-authorization lock, held until the opener returned.
  Result<std::optional<std::string>> open_provider_authorization_page(
      std::string_view attempt_id) override;

 private:
  const cloud::CloudSync& cloud_;
  Opener open_;
};

// The attempt id rule of the provider opener, checked before any lock: 1 to 128 ASCII
// letters, digits, "-" or "_"; VNT-OPERATION-0002 "invalid provider authorization attempt id".
Result<void> check_provider_attempt_id(std::string_view attempt_id);

}  // namespace vnt::shell
