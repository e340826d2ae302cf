// A provider adapter that records what the gateway hands it and answers as told, and a
// gateway over a fresh app.db in a temporary folder.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "vantorel/ai-gateway/ai-gateway.h"
#include "vantorel/testing/sql_rows.h"
#include "vantorel/testing/testing.h"

namespace vnt::ai_gateway::testing {

class RecordingAdapter : public AiProviderAdapter {
 public:
  explicit RecordingAdapter(ProviderKind kind, std::string disclosure = "kept for 30 days")
      : kind_(kind), disclosure_(std::move(disclosure)) {}

  ProviderKind kind() const override { return kind_; }
  AiCapabilities capabilities() const override {
    return {.structured_output = true, .streaming = true, .tool_calling = false,
            .max_context_tokens = 128000};
  }
  std::string disclosure() const override { return disclosure_; }
  Result<AiResponse> complete(AiTransport& /*transport*/,
                              const AiRequest& request) const override {
    std::lock_guard lock(mutex_);
    received_.push_back(request);
    if (failure) return *failure;
    return answer;
  }

  std::vector<AiRequest> received() const {
    std::lock_guard lock(mutex_);
    return received_;
  }

  // What complete answers; the report is one the gateway must replace.
  AiResponse answer{.text = "an answer",
                    .model = "model-7",
                    .retention_declaration = "kept for 30 days",
                    .redaction_report = RedactionReport{{{"adapter-made", 9}}},
                    .usage = {.input_tokens = 120, .output_tokens = 30},
                    .provider = ProviderKind::VantorelHosted};
  std::optional<VntError> failure;

 private:
  ProviderKind kind_;
  std::string disclosure_;
  mutable std::mutex mutex_;
  mutable std::vector<AiRequest> received_;
};

// Answers every send with the same text, so a test can tell which transport an adapter got.
class EchoTransport : public AiTransport {
 public:
  Result<std::string> send(std::string_view body) override { return std::string(body); }
};

class GatewayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto opened = store::open_app_db(dir_.path() / "app.db");
    ASSERT_OK(opened);
    store_ = *opened;
  }

  // A gateway with the adapters given, on a clock that moves one second per reading.
  AiGateway gateway(const std::vector<std::shared_ptr<AiProviderAdapter>>& adapters) {
    AiGateway built(store_, std::make_shared<EchoTransport>(), [this] {
      return unix_secs_to_utc_text(1767225600 + ticks_++);
    });
    for (const auto& adapter : adapters) built.register_adapter(adapter);
    return built;
  }

  void sql(std::string_view batch) {
    auto guard = store::lock_app_db(store_);
    ASSERT_OK(guard);
    ASSERT_TRUE(guard->connection().execute_batch(batch)) << batch;
  }

  std::vector<std::string> rows(std::string_view query) {
    return vnt::testing::sql_rows(store_, query);
  }

  vnt::testing::TempDir dir_;
  store::AppStore store_;
  std::uint64_t ticks_ = 0;
};

}  // namespace vnt::ai_gateway::testing
