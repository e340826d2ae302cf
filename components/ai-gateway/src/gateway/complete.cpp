// The guarded completion: every check before anything reaches an adapter, then the call
// and its usage row.
#include <string>
#include <utility>

#include "vantorel/ai-gateway/ai-gateway.h"
#include "vantorel/git-domain/git-domain.h"

namespace vnt::ai_gateway {
namespace {

// Only this exact text switches the assistant on; with no row it stays on, so that the
// consents alone decide. Anything else stored there ("off", "OFF", "false", "off ") reads
// as off: a value the user or an administrator meant as off must never be read as on.
constexpr std::string_view kSwitchOn = "on";

}  // namespace

AiGateway::AiGateway(store::AppStore store, std::shared_ptr<AiTransport> transport, Clock now)
    : store_(std::move(store)), transport_(std::move(transport)), now_(std::move(now)) {}

AiGateway AiGateway::with_provider(std::shared_ptr<AiProviderAdapter> adapter) && {
  register_adapter(std::move(adapter));
  return std::move(*this);
}

void AiGateway::register_adapter(std::shared_ptr<AiProviderAdapter> adapter) {
  const ProviderKind kind = adapter->kind();
  adapters_[kind] = std::move(adapter);
}

bool AiGateway::has_provider(ProviderKind kind) const { return adapters_.contains(kind); }

Result<void> AiGateway::check_global_switch() const {
  VNT_TRY(auto row, read_setting_row("ai", "enabled"));
  if (row && row->value != kSwitchOn) return ai_disabled_error();
  return Ok{};
}

Result<void> AiGateway::check_data_class(const AiRequest& request) const {
  switch (request.data_class) {
    case DataClass::Class0SafeMetadata:
      return Ok{};
    case DataClass::Class1RepoMetadata: {
      VNT_TRY(auto value, get_setting("ai-features", request.feature));
      if (value != "on") return ai_feature_off_error(request.feature);
      return Ok{};
    }
    case DataClass::Class2CodeDerived: {
      VNT_TRY(auto consent, consent_get(request.feature));
      if (!consent || !consent->enabled) return ai_consent_required_error(request.feature);
      return Ok{};
    }
    case DataClass::Class3Sensitive:
      break;
  }
  return ai_content_prohibited_error(request.feature);
}

Result<AiResponse> AiGateway::complete(const AiRequest& request) const {
  VNT_TRY_VOID(check_global_switch());
  VNT_TRY_VOID(check_data_class(request));

  const auto adapter = adapters_.find(request.provider);
  if (adapter == adapters_.end()) {
    return ai_provider_not_configured_error(provider_text(request.provider));
  }

  // Counted before redaction, so oversized input is refused without being scanned.
  std::uint64_t bytes = 0;
  for (const AiMessage& message : request.messages) bytes += message.content.size();
  if (bytes > MAX_REQUEST_BYTES) {
    return invalid_request_error("the AI request is " + std::to_string(bytes) +
                                 " bytes; the cap is " + std::to_string(MAX_REQUEST_BYTES) +
                                 ": narrow the scope");
  }

  AiRequest sent = request;
  RedactionCounts counts;
  if (request.provider != ProviderKind::Local) {
    for (AiMessage& message : sent.messages) {
      RedactedText redacted = redact_secrets(message.content);
      for (const RedactionHit& hit : redacted.report.hits) counts[hit.kind] += hit.count;
      message.content = std::move(redacted.text);
    }
  }
  RedactionReport report;
  for (const auto& [kind, count] : counts) report.hits.push_back({kind, count});

  VNT_TRY(AiResponse response, adapter->second->complete(*transport_, sent));
  response.redaction_report = report;
  VNT_TRY_VOID(record_usage(sent, response, report.total()));
  return response;
}

}  // namespace vnt::ai_gateway
