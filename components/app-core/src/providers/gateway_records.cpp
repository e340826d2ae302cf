// The cloud gateway's answers read into the provider records, strictly: the first member that
// is missing or of the wrong kind refuses the whole object. Also the review warnings that
// incomplete pull-request reads carry, and the small readers the gateway route shares.
#include <algorithm>
#include <string>
#include <utility>

#include "vantorel/app-core/providers.h"
#include "vantorel/base/text.h"

namespace vnt::core::providers {
namespace {

constexpr std::string_view kConnection = "provider connection";
constexpr std::string_view kAccount = "provider account";
constexpr std::string_view kInstallation = "provider app installation";
constexpr std::string_view kPullRequest = "provider pull request";
constexpr std::string_view kRepository = "provider repository";

// Whitespace alone counts as blank, so "  " fails a required member just as "" does. The trimming
// serves the test only; callers keep the text as it arrived.
bool blank(std::string_view text) { return text::trim_unicode_whitespace(text).empty(); }

// Any string, the empty one included; none for a missing member or another kind.
std::optional<std::string> optional_text(const json::Value& object, std::string_view member) {
  const json::Value* value = object.find(member);
  if (!value || !value->is_string()) return std::nullopt;
  return value->as_string();
}

// A non-negative JSON integer (no fraction, no sign).
std::optional<uint64_t> whole_number(const json::Value* value) {
  // Nothing is converted: a number sent as the string "7" gives none, and so does -1. Zero passes,
  // so a caller that needs at least 1 must check for it.
  if (!value || value->kind() != json::Value::Kind::Unsigned) return std::nullopt;
  return value->as_unsigned();
}

// All or nothing: ["bug", 3] returns the refusal and drops "bug". Order, duplicates and empty
// strings are kept, so ["bug", "", "bug"] gives three entries.
Result<std::vector<std::string>> collect_texts(const json::Value::Array& elements,
                                               std::string_view refusal) {
  std::vector<std::string> out;
  out.reserve(elements.size());
  for (const json::Value& element : elements) {
    if (!element.is_string()) return cloud_sync_error(refusal);
    out.push_back(element.as_string());
  }
  return out;
}

// Hosted and self-managed spellings fold into one kind, so the result no longer tells them apart.
// A missing or blank provider is reported with the context, an unrecognised one with the caller's
// refusal text. Matching is exact, including case.
Result<ProviderKind> gateway_kind(const json::Value& object, std::string_view context,
                                  std::string_view refusal) {
  VNT_TRY(std::string provider, json_required_string(object, "provider", context));
  if (provider == "github" || provider == "github-enterprise") return ProviderKind::Github;
  if (provider == "gitlab" || provider == "gitlab-self-managed") return ProviderKind::Gitlab;
  return cloud_sync_error(refusal);
}

}  // namespace

// Missing, non-string and blank values share one error built from context and member, such as "the
// provider account carried no valid login". An accepted value is returned untrimmed, so
// surrounding spaces reach the record.
Result<std::string> json_required_string(const json::Value& object, std::string_view member,
                                         std::string_view context) {
  const json::Value* value = object.find(member);
  if (!value || !value->is_string() || blank(value->as_string())) {
    return cloud_sync_error("the " + std::string(context) + " carried no valid " +
                            std::string(member));
  }
  return value->as_string();
}

// Accepts the hyphen and the underscore spelling of a state, so "tls-error" and "tls_error" both
// give TlsError. An unknown word is an error rather than a default state, which makes
// gateway_provider_connection refuse the whole connection.
Result<pa::ConnectionState> parse_gateway_connection_state(std::string_view text) {
  using S = pa::ConnectionState;
  struct Word {
    // The table rows fill these in order: the main spelling, then the alternative, which is left
    // empty when a state has only one.
    std::string_view hyphen;
    std::string_view underscore;
    S state;
  };
  static constexpr Word kWords[] = {
      {"connected", "", S::Connected},
      {"pending", "", S::Pending},
      {"reconnect-required", "reconnect_required", S::ReconnectRequired},
      {"expired", "", S::Expired},
      {"revoked", "", S::Revoked},
      {"insufficient-scope", "insufficient_scope", S::InsufficientScope},
      {"sso-required", "sso_required", S::SsoRequired},
      {"unreachable", "", S::Unreachable},
      {"tls-error", "tls_error", S::TlsError},
  };
  for (const Word& word : kWords) {
    // The emptiness test matters: without it an empty text would equal the empty underscore of the
    // first row and be read as Connected.
    if (text == word.hyphen || (!word.underscore.empty() && text == word.underscore)) {
      return word.state;
    }
  }
  return cloud_sync_error("the provider gateway returned an unknown connection state " +
                          std::string(text));
}

// Has three outcomes: no installation member gives success with an empty optional, a readable one
// gives a filled optional, and a bad repositorySelection gives an error. Callers must therefore
// not take an empty result for a failure.
Result<std::optional<pa::AppInstallation>> gateway_app_installation(const json::Value& connection) {
  const json::Value* installation = connection.find("appInstallation");
  if (!installation) return std::optional<pa::AppInstallation>();
  VNT_TRY(std::string selection,
          json_required_string(*installation, "repositorySelection", kInstallation));
  pa::AppInstallation out;
  if (selection == "all") {
    out.repository_selection = pa::RepositorySelection::All;
  } else if (selection == "selected") {
    out.repository_selection = pa::RepositorySelection::Selected;
  } else {
    return cloud_sync_error("the provider gateway returned an unknown repository selection " +
                            selection);
  }
  // A missing or non-string value leaves this empty instead of refusing the installation.
  out.suspended_at = optional_text(*installation, "suspendedAt");
  return std::optional<pa::AppInstallation>(std::move(out));
}

// Members read with json_required_string refuse the connection when absent or blank, while those
// read with optional_text are just left empty. The order of the reads decides which error is
// reported when several members are bad. The record is handed out only after the last check has
// passed.
Result<pa::ProviderConnection> gateway_provider_connection(const json::Value& connection) {
  pa::ProviderConnection out;
  VNT_TRY(out.kind, gateway_kind(connection, kConnection,
                                 "the provider gateway returned an unsupported provider"));
  // The account supplies the login, the provider user id, the display name and the avatar, so
  // nothing can identify the user without it.
  const json::Value* account = connection.find("account");
  if (!account) return cloud_sync_error("the provider connection carried no account identity");
  VNT_TRY(out.login, json_required_string(*account, "login", kAccount));
  VNT_TRY(std::string method, json_required_string(connection, "authMethod", kConnection));
  if (method == "oauth") {
    out.auth_method = pa::AuthMethod::BrowserOauth;
  } else if (method == "pat") {
    out.auth_method = pa::AuthMethod::PersonalAccessToken;
  } else {
    return cloud_sync_error("the provider gateway returned an unknown authentication method");
  }
  const json::Value* capabilities = connection.find("capabilities");
  if (!capabilities) return cloud_sync_error("the provider connection carried no capability record");
  // Kept as a result rather than passed through VNT_TRY, so that the deserializer's message can be
  // wrapped in the provider capabilities error.
  auto read = pa::ProviderCapabilities::deserialize_json_value(*capabilities);
  if (!read) return invalid_provider_capabilities_error(read.error().message);
  out.capabilities = *read;
  const json::Value* scopes = connection.find("scopes");
  // The list must be present, but it may be empty: [] is accepted and gives no scopes.
  if (!scopes || !scopes->is_array()) {
    return cloud_sync_error("the provider connection carried no scope list");
  }
  VNT_TRY(out.scopes, collect_provider_scopes(scopes->as_array()));
  VNT_TRY(out.id, json_required_string(connection, "id", kConnection));
  VNT_TRY(out.origin, json_required_string(connection, "origin", kConnection));
  VNT_TRY(out.provider_user_id, json_required_string(*account, "id", kAccount));
  const auto display = optional_text(*account, "displayName");
  // Relies on out.login having been read above. With login "ana", a displayName that is missing or
  // "  " gives "ana", while "Ana B" is used as it stands.
  out.display_name = display && !blank(*display) ? *display : out.login;
  out.avatar_url = optional_text(*account, "avatarUrl");
  VNT_TRY(out.app_installation, gateway_app_installation(connection));
  VNT_TRY(std::string status, json_required_string(connection, "status", kConnection));
  VNT_TRY(out.state, parse_gateway_connection_state(status));
  out.expires_at = optional_text(connection, "expiresAt");
  out.refresh_expires_at = optional_text(connection, "refreshExpiresAt");
  out.last_tested_at = optional_text(connection, "lastTestedAt");
  VNT_TRY(out.created_at, json_required_string(connection, "createdAt", kConnection));
  VNT_TRY(out.updated_at, json_required_string(connection, "updatedAt", kConnection));
  // Fixed here rather than read from the answer. discover_repositories refuses connections with
  // this value, since it works from a locally read token.
  out.credential_location = pa::CredentialLocation::Gateway;
  return out;
}

// The repository id comes from the caller and is copied in without being compared with anything in
// the answer, so the caller must pass the repository it asked about.
Result<pa::PullRequest> gateway_pull_request(const json::Value& pull_request,
                                             std::string_view repository_id) {
  pa::PullRequest out;
  VNT_TRY(out.provider, gateway_kind(pull_request, kPullRequest,
                                     "the provider returned an unsupported pull request kind"));
  const json::Value* draft = pull_request.find("isDraft");
  // A missing or non-boolean flag counts as not a draft. It has to be read before the state,
  // because the "open" branch depends on it.
  out.is_draft = draft && draft->is_bool() && draft->as_bool();
  VNT_TRY(std::string state, json_required_string(pull_request, "state", kPullRequest));
  if (state == "open") {
    // The draft flag changes only an open pull request. With isDraft true and state "merged" the
    // state is Merged, though is_draft stays true.
    out.state = out.is_draft ? pa::PullRequestState::Draft : pa::PullRequestState::Open;
  } else if (state == "merged") {
    out.state = pa::PullRequestState::Merged;
  } else if (state == "closed") {
    out.state = pa::PullRequestState::Closed;
  } else {
    return cloud_sync_error("the provider returned an unknown pull request state");
  }
  const json::Value* source = pull_request.find("source");
  if (!source) return cloud_sync_error("provider pull request carried no source branch");
  const json::Value* target = pull_request.find("target");
  if (!target) return cloud_sync_error("provider pull request carried no target branch");
  // Automation is optional. Unless available is true and the state is a word parse_check_run_state
  // knows, out.checks is left untouched and the pull request is still accepted. An unknown check
  // word is thus tolerated here, unlike an unknown pull request state.
  if (const json::Value* automation = pull_request.find("automation")) {
    const json::Value* available = automation->find("available");
    const json::Value* word = automation->find("state");
    const auto check_state = word && word->is_string() ? parse_check_run_state(word->as_string())
                                                       : std::nullopt;
    if (available && available->is_bool() && available->as_bool() && check_state) {
      VNT_TRY(out.checks, provider_automation_check_from_json(pull_request, *automation,
                                                              *check_state));
    }
  }
  const json::Value* labels = pull_request.find("labels");
  if (!labels || !labels->is_array()) {
    return cloud_sync_error("provider pull request carried no label list");
  }
  VNT_TRY(out.labels, collect_pr_labels(labels->as_array()));
  VNT_TRY(out.id, json_required_string(pull_request, "providerPullRequestId", kPullRequest));
  const auto number = whole_number(pull_request.find("number"));
  // whole_number lets 0 through, so the lower bound is tested separately. Missing, negative and
  // zero numbers end in the same error.
  if (!number || *number < 1) return cloud_sync_error("provider pull request carried no valid number");
  out.number = *number;
  VNT_TRY(out.title, json_required_string(pull_request, "title", kPullRequest));
  const json::Value* author = pull_request.find("author");
  if (!author) return cloud_sync_error("provider pull request carried no author");
  VNT_TRY(out.author, provider_person_from_json(*author, "provider pull request author"));
  // The target branch becomes the base and the source branch the head. Only the head needs a
  // commit id as well as a ref.
  VNT_TRY(out.base_ref, json_required_string(*target, "ref", "provider target branch"));
  VNT_TRY(out.head_ref, json_required_string(*source, "ref", "provider source branch"));
  VNT_TRY(out.head_oid, json_required_string(*source, "oid", "provider source branch"));
  VNT_TRY(out.created_at, json_required_string(pull_request, "createdAt", kPullRequest));
  VNT_TRY(out.updated_at, json_required_string(pull_request, "updatedAt", kPullRequest));
  VNT_TRY(out.url, json_required_string(pull_request, "webUrl", kPullRequest));
  const auto comments = whole_number(pull_request.find("commentCount"));
  // Clamped while still 64 bits wide, so 4294967296 becomes 4294967295 instead of wrapping to 0 in
  // the cast. A missing or malformed count becomes 0 and does not refuse the pull request.
  out.comment_count = static_cast<uint32_t>(std::min<uint64_t>(comments.value_or(0), UINT32_MAX));
  out.repository_id = std::string(repository_id);
  // What the gateway does not send.
  out.review_decision = pa::ReviewDecision::None;
  out.mergeable = pa::PullRequestMergeability::Unknown;
  // Set on each record built here, because the review decision and mergeability above are fixed
  // placeholders and not readings.
  out.details_partial = true;
  return out;
}

// Permissions, the provider's id, a namespace, both names, the web address and the privacy flag
// are required. The clone addresses and the default branch may be absent.
Result<pa::ProviderRepository> gateway_provider_repository(const json::Value& repository) {
  pa::ProviderRepository out;
  const json::Value* permissions = repository.find("permissions");
  if (!permissions) return cloud_sync_error("provider repository carried no permissions");
  auto read = pa::ProviderRepositoryPermissions::deserialize_json_value(*permissions);
  if (!read) {
    return cloud_sync_error("invalid provider repository permissions: " + read.error().message);
  }
  out.permissions = *read;
  VNT_TRY(out.provider_repository_id,
          json_required_string(repository, "providerRepositoryId", kRepository));
  // An unusable "namespace" never falls back to "owner".
  const json::Value* namespace_ = repository.find("namespace");
  // Consulted only when "namespace" is absent: owner "ana" alone gives "ana", but namespace ""
  // next to owner "ana" is refused below.
  if (!namespace_) namespace_ = repository.find("owner");
  if (!namespace_ || !namespace_->is_string() || blank(namespace_->as_string())) {
    return cloud_sync_error("provider repository carried no namespace");
  }
  out.namespace_ = namespace_->as_string();
  VNT_TRY(out.name, json_required_string(repository, "name", kRepository));
  VNT_TRY(out.full_name, json_required_string(repository, "fullName", kRepository));
  VNT_TRY(out.web_url, json_required_string(repository, "webUrl", kRepository));
  out.ssh_url = optional_text(repository, "sshUrl");
  out.https_url = optional_text(repository, "httpsUrl");
  out.default_branch = optional_text(repository, "defaultBranch");
  const json::Value* is_private = repository.find("isPrivate");
  // Refused rather than defaulted, because falling back to false would record a private repository
  // as public.
  if (!is_private || !is_private->is_bool()) {
    return cloud_sync_error("provider repository carried no privacy state");
  }
  out.is_private = is_private->as_bool();
  return out;
}

// A missing, non-string or empty cursor gives none, so a caller that pages until there is no
// cursor also stops on "". Other text, even whitespace, is passed on unchanged.
std::optional<std::string> gateway_next_cursor(const json::Value& page) {
  auto cursor = optional_text(page, "nextCursor");
  if (!cursor || cursor->empty()) return std::nullopt;
  return cursor;
}

// The code and the advice are fixed and only the summary varies. merge_unique_warnings compares
// code and summary, so bounded reads with different summaries stay separate entries.
ReviewWarning bounded_read_warning(std::string summary) {
  return ReviewWarning{"VNT-PROVIDER-BOUNDED-READ", std::move(summary),
                       "Open the review on its provider to inspect the remaining activity."};
}

// Two warnings are the same when code and summary match; the recommended action is ignored, and
// the entry already held wins. The search also sees entries appended by this call, so merging [A,
// B, B] into [A] gives [A, B]. Duplicates already in the list are left there.
void merge_unique_warnings(std::vector<ReviewWarning>& warnings, std::vector<ReviewWarning> add) {
  for (ReviewWarning& warning : add) {
    const bool held = std::any_of(warnings.begin(), warnings.end(), [&](const ReviewWarning& w) {
      return w.code == warning.code && w.summary == warning.summary;
    });
    if (!held) warnings.push_back(std::move(warning));
  }
}

// All three parts must match. Nothing is normalised here, so both origins must have been stored in
// the same form to compare equal.
bool provider_endpoint_eq(const ProviderOrigin& a, const ProviderOrigin& b) {
  return a.scheme == b.scheme && a.host == b.host && a.port == b.port;
}

// Stable, so comments with equal timestamps keep their incoming order. The timestamps are compared
// as stored, without parsing, so the order is chronological only when they share one format and
// offset: "10:00+02:00" sorts after "09:00Z" although it is the earlier moment.
void sort_review_comments(std::vector<pa::ReviewComment>& comments) {
  std::stable_sort(comments.begin(), comments.end(),
                   [](const pa::ReviewComment& a, const pa::ReviewComment& b) {
                     return a.created_at < b.created_at;
                   });
}

// The login is required even when a display name is present and ends up being used. A blank
// display name falls back to the login, so the person's name is not blank.
Result<pa::Person> provider_person_from_json(const json::Value& object, std::string_view context) {
  VNT_TRY(std::string login, json_required_string(object, "login", context));
  const auto display = optional_text(object, "displayName");
  pa::Person person;
  person.name = display && !blank(*display) ? *display : std::move(login);
  return person;
}

// Condenses the automation summary into a list holding a single check. The state arrives already
// parsed, which lets gateway_pull_request skip this call for words it does not know.
Result<std::vector<pa::CheckRun>> provider_automation_check_from_json(
    const json::Value& pull_request, const json::Value& automation, pa::CheckRunState state) {
  VNT_TRY(std::string id, json_required_string(pull_request, "providerPullRequestId", kPullRequest));
  const json::Value* kind = automation.find("kind");
  pa::CheckRun check;
  // Derived from the pull request's own id, so repeated reads give the same check id: "42" becomes
  // "provider-automation-42".
  check.id = "provider-automation-" + id;
  // Only the exact word "pipeline" selects that name; a missing, non-string or different kind
  // gives "checks".
  check.name = kind && kind->is_string() && kind->as_string() == "pipeline" ? "pipeline" : "checks";
  check.state = state;
  check.url = optional_text(automation, "url");
  return std::vector<pa::CheckRun>{std::move(check)};
}

// Returns none for an unknown word and leaves the decision to the caller. Matching is exact, so
// "Success" is unknown.
std::optional<pa::CheckRunState> parse_check_run_state(std::string_view text) {
  using S = pa::CheckRunState;
  if (text == "success") return S::Success;
  if (text == "failure") return S::Failure;
  if (text == "pending") return S::Pending;
  if (text == "cancelled") return S::Cancelled;
  if (text == "neutral") return S::Neutral;
  if (text == "skipped") return S::Skipped;
  return std::nullopt;
}

VntError invalid_provider_capabilities_error(std::string_view description) {
  return cloud_sync_error("invalid provider capabilities: " + std::string(description));
}

Result<std::vector<std::string>> collect_pr_labels(const json::Value::Array& elements) {
  return collect_texts(elements, "provider pull request label is invalid");
}

Result<std::vector<std::string>> collect_provider_scopes(const json::Value::Array& elements) {
  return collect_texts(elements, "the provider scope list is invalid");
}

// The partial flag and the warning list are required, while cachedAt and freshness may be absent
// but must not contradict each other. The label opens the messages raised directly here, telling
// which read was refused.
Result<GatewayResultMetadata> gateway_result_metadata(const json::Value& page,
                                                      std::string_view label) {
  const std::string subject(label);
  GatewayResultMetadata out;
  const json::Value* partial = page.find("partial");
  if (!partial || !partial->is_bool()) return cloud_sync_error(subject + " carried no completeness state");
  out.partial = partial->as_bool();
  const json::Value* warnings = page.find("warnings");
  if (!warnings || !warnings->is_array()) return cloud_sync_error(subject + " carried no warning list");
  VNT_TRY(out.warnings, gateway_warnings(warnings->as_array()));
  out.cached_at = optional_text(page, "cachedAt");
  const auto freshness = optional_text(page, "freshness");
  // Without a freshness word, the presence of cachedAt decides. A freshness that is not a string
  // also lands here, because optional_text gives none for it. An empty cachedAt string still
  // counts as present.
  if (!freshness) {
    out.cached = out.cached_at.has_value();
  } else if (*freshness == "cached") {
    // "cached" needs a timestamp and "live" must not have one, so a page that is accepted with
    // cached set to true has a cached_at value.
    if (!out.cached_at)
      return cloud_sync_error(subject + " marked itself cached without a cache timestamp");
    out.cached = true;
  } else if (*freshness == "live") {
    if (out.cached_at)
      return cloud_sync_error(subject + " contradicted its live freshness with a cache timestamp");
  } else {
    return cloud_sync_error(subject + " carried an unknown freshness state");
  }
  return out;
}

// All three texts are required in each warning. One bad entry refuses the list and, through
// gateway_result_metadata, the metadata of the whole page. Duplicates are kept; removing them is
// left to merge_unique_warnings.
Result<std::vector<ReviewWarning>> gateway_warnings(const json::Value::Array& elements) {
  constexpr std::string_view kWarning = "provider warning";
  std::vector<ReviewWarning> out;
  out.reserve(elements.size());
  for (const json::Value& element : elements) {
    ReviewWarning warning;
    VNT_TRY(warning.code, json_required_string(element, "code", kWarning));
    VNT_TRY(warning.summary, json_required_string(element, "summary", kWarning));
    VNT_TRY(warning.recommended_action, json_required_string(element, "recommendedAction", kWarning));
    out.push_back(std::move(warning));
  }
  return out;
}

// Keeps the incoming order and does not sort. One comment without an id, author, body or creation
// time refuses the whole list. The pull request number comes from the caller and is stamped on
// each comment.
Result<std::vector<pa::ReviewComment>> gateway_review_comments(const json::Value::Array& elements,
                                                               uint64_t pr_number) {
  constexpr std::string_view kComment = "provider comment";
  std::vector<pa::ReviewComment> out;
  out.reserve(elements.size());
  for (const json::Value& element : elements) {
    pa::ReviewComment comment;
    const auto kind = optional_text(element, "kind");
    // Only "review-comment" selects the review kind; a missing or unknown kind is read as an
    // ordinary comment and raises no error.
    comment.kind = kind && *kind == "review-comment" ? pa::ReviewCommentKind::ReviewComment
                                                     : pa::ReviewCommentKind::Comment;
    VNT_TRY(comment.id, json_required_string(element, "id", kComment));
    const json::Value* author = element.find("author");
    if (!author) return cloud_sync_error("provider comment carried no author");
    VNT_TRY(comment.author, provider_person_from_json(*author, "provider comment author"));
    VNT_TRY(comment.body, json_required_string(element, "body", kComment));
    VNT_TRY(comment.created_at, json_required_string(element, "createdAt", kComment));
    comment.path = optional_text(element, "path");
    // A missing, negative or fractional line gives none and the comment is kept. A line of 0
    // passes through as 0.
    comment.line = whole_number(element.find("line"));
    // Written only when the member is a boolean; otherwise is_resolved keeps its initial value.
    // isSuggestion below differs, as anything but true becomes false.
    if (const json::Value* resolved = element.find("resolved"); resolved && resolved->is_bool())
      comment.is_resolved = resolved->as_bool();
    const json::Value* suggestion = element.find("isSuggestion");
    comment.is_suggestion = suggestion && suggestion->is_bool() && suggestion->as_bool();
    comment.pr_number = pr_number;
    out.push_back(std::move(comment));
  }
  return out;
}

// Turns a submitted review into a comment record, so it can stand in one list with the results of
// gateway_review_comments. An empty optional means the review was not submitted and is not a
// failure.
Result<std::optional<pa::ReviewComment>> gateway_review(const json::Value& review,
                                                        uint64_t pr_number) {
  const auto submitted = optional_text(review, "submittedAt");
  // Tested before the required members, so an unsubmitted review lacking an id or author is
  // skipped and does not raise an error.
  if (!submitted || blank(*submitted)) return std::optional<pa::ReviewComment>();
  pa::ReviewComment out;
  const auto state = optional_text(review, "state");
  out.review_state = pa::ReviewDecision::None;
  // An absent state equals none of these words, so a missing or unknown state keeps the None set
  // above. "pending" maps to ReviewRequired.
  if (state == "approved") out.review_state = pa::ReviewDecision::Approved;
  if (state == "changes-requested") out.review_state = pa::ReviewDecision::ChangesRequested;
  if (state == "pending") out.review_state = pa::ReviewDecision::ReviewRequired;
  VNT_TRY(out.id, json_required_string(review, "id", "provider review"));
  const json::Value* author = review.find("author");
  if (!author) return cloud_sync_error("provider review carried no author");
  VNT_TRY(out.author, provider_person_from_json(*author, "provider review author"));
  // May be empty, as a review can carry a decision without text. The body of an ordinary comment,
  // by contrast, is required.
  out.body = optional_text(review, "body").value_or("");
  out.kind = pa::ReviewCommentKind::Review;
  // The submission time serves as the creation time, which is the key sort_review_comments uses to
  // place reviews among comments.
  out.created_at = *submitted;
  out.pr_number = pr_number;
  return std::optional<pa::ReviewComment>(std::move(out));
}

}  // namespace vnt::core::providers
