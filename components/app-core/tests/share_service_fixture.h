// A started core whose sharing-service client reaches the fake cloud on 127.0.0.1 over its
// real HTTPS transport: a real app.db with one catalogued repository, account "acct-1"
// signed in with the session token "tok-1", and the fake's session model. Requests are
// compared as the fake recorded them: method, target with query, the two headers that
// matter, body bytes.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app_core_fixture.h"
#include "fakes/cloud_server.h"
#include "fakes/share_documents.h"
#include "vantorel/app-core/sharing.h"
#include "vantorel/credentials/memory_access.h"

namespace vnt::core::testing {

inline constexpr std::string_view kPast = "2020-01-01T00:00:00Z";
inline constexpr std::string_view kFarAhead = "2099-01-01T00:00:00Z";

// A share operation of id "op-1" in organization "org-1".
extern const std::string kOperation;

// A sign-in document for the same account and device, with the given session token.
std::string grant(std::string_view token);

inline std::string text_of(const fakes::RecordedRequest& request) {
  return fakes::recorded_text(request);
}

// A request of the five records that need nothing but a confirmation, with request id "r1".
template <class T>
T confirmation(std::optional<std::string> preview) {
  T request;
  request.request_id = "r1";
  request.mutation_preview_id = std::move(preview);
  return request;
}

class ShareServiceTest : public AppCoreTest {
 protected:
  void SetUp() override { start_core(kFarAhead); }

  // Seeds the repository "repo-1", the cached profile of "acct-1" and the session's expiry,
  // starts the core against the fake and stores the session token "tok-1".
  void start_core(std::string_view session_expires_at);
  void store_token(std::string token);

  ShareServiceClient& client() { return core_->share_client(); }
  // Every request the fake received, as `text_of` writes it.
  std::vector<std::string> sent();

  fakes::CloudServer server_;
  std::shared_ptr<credentials::MemoryCredentialAccess> secrets_ =
      std::make_shared<credentials::MemoryCredentialAccess>();
};

}  // namespace vnt::core::testing
