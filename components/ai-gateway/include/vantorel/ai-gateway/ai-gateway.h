// The assistant's one door to language models: the vocabulary (provider kinds, data
// classes), the per-feature consents and switches, the usage ledger, the guarded completion
// every AI request passes, the secret scanner that runs before anything is sent, and the
// providers that ship in place of local inference and of a network transport.
//
// The gateway holds no network code: adapters plug in through `AiProviderAdapter`, and the
// one transport they are handed is an `AiTransport`. JSON forms live in ai_gateway_json.h.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "vantorel/app-store/app-store.h"
#include "vantorel/git-domain/git-domain.h"
#include "vantorel/json/value.h"

namespace vnt::ai_gateway {

// ---------------------------------------------------------------------------------------
// Secret redaction (src/redact)
// ---------------------------------------------------------------------------------------

// How many replacements one rule made; `kind` is the rule's label ("bearer", ...).
struct RedactionHit {
  std::string kind;
  std::uint32_t count = 0;
  friend bool operator==(const RedactionHit&, const RedactionHit&) = default;
};

// One hit per rule that replaced at least once, ordered by label in byte order.
struct RedactionReport {
  std::vector<RedactionHit> hits;
  // The sum of the counts, wrapping on overflow.
  std::uint32_t total() const;
  friend bool operator==(const RedactionReport&, const RedactionReport&) = default;
};

struct RedactedText {
  std::string text;
  RedactionReport report;
};

// Per-rule counts keyed by label, as the JSON walk accumulates them.
using RedactionCounts = std::map<std::string, std::uint32_t>;

// Replaces every secret the seven passes recognise (private keys, bearer tokens, URL user
// information with a password, the cloud's access tokens, capability header values,
// secret-like NAME=value assignments, vendor tokens) by "[REDACTED:<label>]" and counts
// each replacement. Never fails; any thread may call it. Valid UTF-8 in, valid UTF-8 out:
// every cut falls on a character boundary.
RedactedText redact_secrets(std::string_view text);
// The same, made in `text` itself, for a caller that owns a large text and keeps only its
// redacted form (a log file's copy): no copy of the input is taken. Returns the counts.
RedactionReport redact_secrets_in_place(std::string& text);

// `text` with every occurrence of each of `secrets` (those of 8 bytes or more, the longest
// first, so a secret holding another goes whole) replaced by "[REDACTED:device-secret]".
std::string mask_known_secrets(std::string_view text, std::span<const std::string> secrets);
// What a peer's free text (a hosting provider's, the cloud's, the assistant's) becomes before
// it reaches an answer or a log: `mask_known_secrets`, then `redact_secrets` for whatever
// else is shaped like a credential.
std::string mask_peer_text(std::string_view text, std::span<const std::string> secrets);

// A copy of `value` whose every string value went through `redact_secrets`; member names,
// numbers, booleans and null are unchanged. Adds the counts into `counts` (wrapping).
json::Value redact_json_value(const json::Value& value, RedactionCounts& counts);

struct RedactedJson {
  json::Value value;
  RedactionReport report;
};
// `redact_json_value` with a fresh count map turned into a report.
RedactedJson redact_json(const json::Value& value);

// ---------------------------------------------------------------------------------------
// Vocabulary (src/gateway/vocabulary.cpp)
// ---------------------------------------------------------------------------------------

// The assistant's model providers, in their sort order; not the hosting providers of
// `vnt::ProviderKind`. The wire text is also what the `provider` columns store.
enum class ProviderKind {
  Local,
  ByokAnthropic,
  ByokGoogle,
  ByokOpenrouter,
  VantorelHosted,
  EnterprisePrivate,
};

// How sensitive the content of a request is. Wire texts "class0-safe-metadata" ...; the
// stored texts ("class-0" ...) go into database rows and consent records.
enum class DataClass { Class0SafeMetadata, Class1RepoMetadata, Class2CodeDerived, Class3Sensitive };

enum class AiMessageRole { System, User, Assistant };

// "local", "byok-anthropic", ...: the wire text without quotes.
std::string_view provider_text(ProviderKind kind);
// "class-0" to "class-3".
std::string_view data_class_stored_text(DataClass data_class);

// ---------------------------------------------------------------------------------------
// Requests, answers and the provider interfaces
// ---------------------------------------------------------------------------------------

struct AiMessage {
  std::string content;
  AiMessageRole role = AiMessageRole::User;
};

struct AiRequest {
  std::string feature;  // the feature id: consent key, switch key and usage feature
  std::vector<AiMessage> messages;
  std::optional<std::string> passthrough;     // handed to the adapter unchanged
  std::optional<json::Value> response_schema;  // handed to the adapter unchanged
  std::uint32_t max_tokens = 0;
  DataClass data_class = DataClass::Class0SafeMetadata;
  ProviderKind provider = ProviderKind::Local;
};

struct AiUsage {
  std::uint32_t input_tokens = 0;
  std::uint32_t output_tokens = 0;
};

struct AiResponse {
  std::string text;
  std::string model;
  std::string retention_declaration;
  // Adapters leave it absent; the gateway always sets it.
  std::optional<RedactionReport> redaction_report;
  AiUsage usage;
  ProviderKind provider = ProviderKind::Local;
};

// Members in the order of the JSON form.
struct AiCapabilities {
  bool structured_output = false;
  bool streaming = false;
  bool tool_calling = false;
  std::uint32_t max_context_tokens = 0;
};

// The way an adapter would reach a model provider over the network.
class AiTransport {
 public:
  virtual ~AiTransport() = default;
  virtual Result<std::string> send(std::string_view body) = 0;
};

// One provider. Shared by the gateway and called from many threads at once.
class AiProviderAdapter {
 public:
  virtual ~AiProviderAdapter() = default;
  virtual ProviderKind kind() const = 0;
  virtual AiCapabilities capabilities() const = 0;
  // What happens to the data sent (shown as the retention declaration).
  virtual std::string disclosure() const = 0;
  virtual Result<AiResponse> complete(AiTransport& transport, const AiRequest& request) const = 0;
};

// One entry of the provider listing. `note` is empty when configured.
struct AiProviderInfo {
  ProviderKind kind = ProviderKind::Local;
  bool configured = false;
  AiCapabilities capabilities;
  std::string retention_declaration;
  std::string note;
};

// A consent row as callers see it; members in ascending byte order of their JSON names.
// `data_class` and `provider` are the stored texts.
struct FeatureConsent {
  std::string data_class;
  bool enabled = false;
  std::string feature;
  std::optional<std::string> granted_at;
  std::string provider;
  bool requires_preview = true;
  friend bool operator==(const FeatureConsent&, const FeatureConsent&) = default;
};

// ---------------------------------------------------------------------------------------
// The gateway (src/gateway)
// ---------------------------------------------------------------------------------------

// The largest total of message content, in UTF-8 bytes, that one request may carry.
inline constexpr std::uint64_t MAX_REQUEST_BYTES = 49152;

// Read-only once built: adapters are registered while the core constructs it, then every
// method may run on many threads at once. Each database operation takes the app.db lock for
// its one statement; no lock is held while an adapter runs. Database failures are
// VNT-STORE-0001 naming the step ("cannot read setting: {error}" ...); a poisoned lock is
// `lock_app_db`'s error.
class AiGateway {
 public:
  // The UTC time text of the grant times and usage rows.
  using Clock = std::function<std::string()>;
  AiGateway(store::AppStore store, std::shared_ptr<AiTransport> transport,
            Clock now = now_utc_text);

  // Registers the adapter under its kind, replacing one of the same kind.
  AiGateway with_provider(std::shared_ptr<AiProviderAdapter> adapter) &&;
  void register_adapter(std::shared_ptr<AiProviderAdapter> adapter);
  bool has_provider(ProviderKind kind) const;

  // In order: the global switch ("ai"/"enabled": only the stored text "on" enables, and no
  // row leaves AI on), the data-class rule (class 1: the "ai-features" switch must be "on";
  // class 2: an enabled consent row; class 3: always refused), the adapter lookup, the
  // 49152-byte cap (before redaction), redaction of every message unless the provider is
  // local, the adapter's call, the gateway's redaction report in the answer, and one usage
  // row. The first failing step is the answer; a refused request reaches no adapter, and a
  // usage row that cannot be written discards the answer.
  Result<AiResponse> complete(const AiRequest& request) const;

  Result<std::optional<FeatureConsent>> consent_get(std::string_view feature) const;
  // Upserts the feature's row; granted_at is now when enabled, NULL when not.
  Result<void> consent_set(std::string_view feature, DataClass data_class, ProviderKind provider,
                           bool enabled, bool requires_preview) const;
  // Every row, by feature in SQLite's text order.
  Result<std::vector<FeatureConsent>> consent_list() const;
  // One row of ai_usage_events: "aiu-" + UUID, the request's feature, provider text and
  // stored data class, the answer's model and tokens, the redaction total, now.
  Result<void> record_usage(const AiRequest& sent, const AiResponse& response,
                            std::uint32_t redactions) const;

  // Every registered adapter in kind order, plus a local entry when none is registered.
  // `configured` means only that a non-local adapter is registered. Never fails.
  std::vector<AiProviderInfo> providers() const;

  // The row's value; none when there is no row (or its value is NULL).
  Result<std::optional<std::string>> get_setting(std::string_view group,
                                                 std::string_view key) const;
  // A value upserts (source 'global' for a new row; an existing row keeps its source); none
  // deletes the row.
  Result<void> set_setting(std::string_view group, std::string_view key,
                           const std::optional<std::string>& value) const;

 private:
  // A settings row as stored: none when there is no row; a row's value may be NULL.
  struct StoredSetting {
    std::optional<std::string> value;
  };
  Result<std::optional<StoredSetting>> read_setting_row(std::string_view group,
                                                        std::string_view key) const;
  Result<void> check_global_switch() const;
  Result<void> check_data_class(const AiRequest& request) const;

  store::AppStore store_;
  std::shared_ptr<AiTransport> transport_;
  Clock now_;
  std::map<ProviderKind, std::shared_ptr<AiProviderAdapter>> adapters_;
};

// ---------------------------------------------------------------------------------------
// What ships in place of real providers (src/providers)
// ---------------------------------------------------------------------------------------

// The local-inference text every local entry carries.
inline constexpr std::string_view LOCAL_INFERENCE_DISCLOSURE =
    "Local inference (when shipped): nothing leaves the device; model files are downloaded "
    "only with explicit consent, size display, and checksum verification.";

// The placeholder of local inference: kind local, no context, structured output; every
// completion fails with VNT-AI-0001.
class DeferredLocalAdapter final : public AiProviderAdapter {
 public:
  ProviderKind kind() const override;
  AiCapabilities capabilities() const override;
  std::string disclosure() const override;
  Result<AiResponse> complete(AiTransport& transport, const AiRequest& request) const override;
};

// The transport of this build: it carries no HTTP client, so every send fails with
// `no_provider_error`.
class NoNetworkTransport final : public AiTransport {
 public:
  Result<std::string> send(std::string_view body) override;
};

// VNT-AI-0002 "This build has no AI provider.", without details.
VntError no_provider_error();

}  // namespace vnt::ai_gateway
