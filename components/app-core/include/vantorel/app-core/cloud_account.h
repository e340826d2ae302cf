// The cloud account room (src/cloud): what the cloud account's commands add to the cloud
// service. Sign-in, the account, its overview and its rename are the service's own
// (cloud-sync's CloudSync, which app-core.h hands out); the shell calls it for them.
#pragma once

#include "vantorel/app-core/room.h"
#include "vantorel/json/value.h"

namespace vnt::core {

class CloudAccount : Room {
 public:
  explicit CloudAccount(const AppCore& core);

  // The audit queue flushed first (its error dropped, unlogged, all counts 0), then the
  // session's status document, to which "auditFlushed" is added ({"corrupt","failed",
  // "pending","sent"}). No lock is held between the two.
  Result<json::Value> cloud_status() const;
  // Signs out, answering the sign-out report in its JSON form.
  Result<json::Value> cloud_sign_out() const;

 private:
  cloud::CloudSync* cloud_;
};

}  // namespace vnt::core
