#include <algorithm>
#include <deque>
#include <mutex>

#include "held_secrets.h"
#include "vantorel/credential-broker/credential-broker.h"

namespace vnt::broker {
namespace {

// Shorter texts would mask ordinary words in a peer's text; no secret of ours is that short.
constexpr std::size_t kShortestHeld = 8;

struct Held {
  std::mutex lock;
  std::deque<std::string> secrets;
};

Held& held() {
  static Held instance;
  return instance;
}

}  // namespace

void remember_secret(std::string_view secret) {
  if (secret.size() < kShortestHeld) return;
  Held& h = held();
  std::lock_guard lock(h.lock);
  if (auto at = std::find(h.secrets.begin(), h.secrets.end(), secret); at != h.secrets.end())
    h.secrets.erase(at);
  h.secrets.emplace_back(secret);
  if (h.secrets.size() > HELD_SECRETS_KEPT) h.secrets.pop_front();
}

std::vector<std::string> held_secrets() {
  Held& h = held();
  std::lock_guard lock(h.lock);
  return {h.secrets.begin(), h.secrets.end()};
}

}  // namespace vnt::broker
