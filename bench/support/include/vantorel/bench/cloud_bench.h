// The cloud benchmarks' common start: a CloudSync over a fresh app.db in a folder of its own,
// its credential broker over an in-memory secret store the caller may have filled.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>

#include "vantorel/bench/bench_support.h"
#include "vantorel/cloud-sync/cloud-sync.h"
#include "vantorel/credentials/memory_access.h"

namespace vnt::bench {

struct CloudBench {
  TempFolder dir;
  store::AppStore store;
  std::unique_ptr<cloud::CloudSync> cloud;

  explicit CloudBench(const std::string& stem,
                      std::shared_ptr<credentials::MemoryCredentialAccess> secrets =
                          std::make_shared<credentials::MemoryCredentialAccess>())
      : dir(stem) {
    auto opened = store::open_app_db(dir.path() / "app.db");
    if (!opened) throw std::runtime_error(opened.error().what_happened);
    store = *opened;
    auto broker = std::make_shared<broker::CredentialBroker>(
        store, std::make_unique<broker::OsCredentialStore>(std::move(secrets)));
    cloud = std::make_unique<cloud::CloudSync>(store, broker, cloud::CloudEndpoint{}, nullptr);
  }
};

}  // namespace vnt::bench
