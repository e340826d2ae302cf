/*
 * Turns scripts into answers for a client under test, over two loopback listeners. Scripts for
 * plain paths go to the API listener itself, while those written as a route template go into a
 * queue in the shared state. A request that the listener cannot match falls to
 * answer_share_request, which tries the session refresh, the route, the bearer, the replay of an
 * earlier outcome and the route's queue, in that order. That state is guarded by one mutex, since
 * requests are answered while the test thread scripts. Problems found on the way are kept and
 * become test failures in the destructor.
 */
#include "fakes/cloud_server.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <stdexcept>

#include "vantorel/json/json.h"

namespace vnt::fakes {
namespace {

// The shared set is made only when the options name none, so a test with its own certificates does
// not cause it to be generated.
const TestCertificates& certificates_of(const CloudServer::Options& options) {
  return options.certificates ? *options.certificates : cloud_certificates();
}

ProviderReply unscripted_reply() {
  return cloud_refusal(404, "VNT-CLOUD-0404", "The fake cloud has no scripted answer for this request.");
}

// Without a "?" find gives npos and substr keeps the whole target; "/v1/x?limit=5" becomes
// "/v1/x".
std::string path_of(std::string_view target) {
  return std::string(target.substr(0, target.find('?')));
}

// The leading slash yields an empty first segment: "/v1/ai" splits into "", "v1" and "ai". The
// views point into the caller's text, which must outlive them.
std::vector<std::string_view> segments_of(std::string_view path) {
  std::vector<std::string_view> segments;
  std::size_t start = 0;
  // The comparison includes the size so that a trailing slash yields an empty last segment: for
  // "/a/" start reaches 3, the size, and "" is pushed. That is what makes "/a/" differ from "/a".
  while (start <= path.size()) {
    const std::size_t slash = path.find('/', start);
    const std::size_t end = slash == std::string_view::npos ? path.size() : slash;
    segments.push_back(path.substr(start, end - start));
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  return segments;
}

bool is_id_segment(std::string_view segment) {
  // At least one character must stand between the braces, so "{}" counts as literal text.
  return segment.size() > 2 && segment.front() == '{' && segment.back() == '}';
}

// Which segments of the route are literal, when every segment of `path` fits it.
std::optional<std::vector<bool>> literal_segments(std::string_view route, std::string_view path) {
  const auto wanted = segments_of(route);
  const auto given = segments_of(path);
  // An id never spans a slash, so differing segment counts rule the route out before any
  // comparison.
  if (wanted.size() != given.size()) return std::nullopt;
  std::vector<bool> literal;
  for (std::size_t i = 0; i < wanted.size(); ++i) {
    const bool id = is_id_segment(wanted[i]);
    // An id takes any text but the empty one; a literal must be equal, case included.
    if (id ? given[i].empty() : wanted[i] != given[i]) return std::nullopt;
    literal.push_back(!id);
  }
  return literal;
}

// Gives nothing when the grant does not parse, lacks the member or holds something other than a
// string there.
std::optional<std::string> session_token_of(std::string_view grant) {
  auto parsed = json::parse(grant);
  if (!parsed) return std::nullopt;
  const json::Value* token = parsed->find("sessionToken");
  if (!token || !token->is_string()) return std::nullopt;
  return token->as_string();
}

}  // namespace

// What the sharing and gateway routes remember between requests. The server and its request
// handler each hold a reference, and every field below the mutex is read and written with it held.
struct CloudServer::ShareState {
  struct Queue {
    std::deque<ProviderReply> replies;
    // When set, the last reply stays in the queue and answers without end; otherwise each reply is
    // used once.
    bool repeat = false;
  };
  // What one idempotency key got. The body is kept beside the reply so that a reuse of the key
  // with other content can be told from an honest resend.
  struct Outcome {
    ProviderReply reply;
    std::string body;  // of the request that got it
    // A 5xx did not complete the change: the key's next request with the same body takes the
    // next answer, as a resend after a lost answer does at the service.
    bool settled = true;
  };
  using RouteKey = std::pair<std::string, std::string>;                      // method, route
  using ReplayKey = std::tuple<std::string, std::string, std::string>;       // + path, key

  mutable std::mutex mutex;
  // Signalled when a bearer is refused. A refresh waiting on it releases the mutex meanwhile,
  // which lets the refusals it waits for happen.
  std::condition_variable refused_more;
  // Keyed by the route template, while outcomes are keyed by the concrete path. Shares s1 and s2
  // therefore draw from one queue, yet the same key on each has its own outcome.
  std::map<RouteKey, Queue> queues;
  std::map<ReplayKey, Outcome> outcomes;
  // Empty means that bearers are not checked at all.
  std::optional<std::string> accepted_bearer;
  std::optional<std::string> refresh_grant;
  std::size_t refresh_waits_for = 0;  // refusals of the session model
  std::size_t refusals = 0;
  // Gathered while requests are answered and reported by the destructor.
  std::vector<std::string> breaches;

  // Whether `method` and `path` script a sharing or gateway route rather than a plain one.
  static bool names_route(const std::string& method, const std::string& path) {
    // The template is looked up like a request, its "{orgId}" passing as an ordinary id, and must
    // come back unchanged. "/v1/organizations/{orgId}" does; "/v1/organizations/o1" finds the same
    // route but differs from it, so it is scripted as a plain path.
    const auto route = share_route_of(method, path);
    if (route && route->path == path) return true;
    if (path.find('{') != std::string::npos)
      throw std::invalid_argument("no sharing or gateway route " + method + " " + path);
    return false;
  }

  void script(const std::string& method, const std::string& route, Queue queue) {
    std::lock_guard lock(mutex);
    // A new script replaces what is left of the route's earlier queue. Outcomes already given
    // stay, so an old key still gets its old answer.
    queues[{method, route}] = std::move(queue);
  }
};

// The order of entries does not decide between a literal and an id; share_route_of ranks the
// candidates. The views point at string literals, so copies of a route remain valid.
const std::vector<CloudServer::ShareRoute>& CloudServer::share_routes() {
  static const std::vector<ShareRoute> routes = {
      // Organizations, shares and what is read of them.
      {"GET", "/v1/organizations"},
      {"POST", "/v1/organizations"},
      {"GET", "/v1/organizations/{orgId}"},
      {"GET", "/v1/organizations/{orgId}/shares"},
      {"GET", "/v1/organizations/{orgId}/shares/{shareId}"},
      {"GET", "/v1/organizations/{orgId}/shares/{shareId}/operations/{operationId}"},
      {"GET", "/v1/organizations/{orgId}/shares/{shareId}/audit"},
      {"GET", "/v1/received-shares"},
      // Changes to a share, each a preview and an apply.
      {"POST", "/v1/organizations/{orgId}/shares/preview"},
      {"POST", "/v1/organizations/{orgId}/shares"},
      {"POST", "/v1/organizations/{orgId}/shares/{shareId}/preview/settings"},
      {"PATCH", "/v1/organizations/{orgId}/shares/{shareId}"},
      {"POST", "/v1/organizations/{orgId}/shares/{shareId}/preview/rules"},
      {"PUT", "/v1/organizations/{orgId}/shares/{shareId}/rules"},
      {"POST", "/v1/organizations/{orgId}/shares/{shareId}/preview/delete"},
      {"DELETE", "/v1/organizations/{orgId}/shares/{shareId}"},
      {"POST", "/v1/organizations/{orgId}/shares/{shareId}/preview/revoke"},
      {"POST", "/v1/organizations/{orgId}/shares/{shareId}/revoke"},
      {"POST", "/v1/organizations/{orgId}/shares/{shareId}/preview/sync"},
      {"POST", "/v1/organizations/{orgId}/shares/{shareId}/sync"},
      {"POST", "/v1/organizations/{orgId}/shares/{shareId}/preview/delivery-retry"},
      {"POST", "/v1/organizations/{orgId}/shares/{shareId}/delivery-retry"},
      {"POST", "/v1/organizations/{orgId}/shares/{shareId}/preview/branches"},
      {"POST", "/v1/organizations/{orgId}/shares/{shareId}/branches"},
      {"POST", "/v1/organizations/{orgId}/shares/{shareId}/branches/{branchId}/preview"},
      {"DELETE", "/v1/organizations/{orgId}/shares/{shareId}/branches/{branchId}"},
      {"POST", "/v1/organizations/{orgId}/shares/{shareId}/findings/{findingId}/acknowledge/preview"},
      {"POST", "/v1/organizations/{orgId}/shares/{shareId}/findings/{findingId}/acknowledge"},
      // Grants, invitations and the tokens of received shares.
      {"POST", "/v1/organizations/{orgId}/shares/{shareId}/grants/preview"},
      {"POST", "/v1/organizations/{orgId}/shares/{shareId}/grants"},
      {"POST", "/v1/organizations/{orgId}/shares/{shareId}/grants/{grantId}/preview"},
      {"PATCH", "/v1/organizations/{orgId}/shares/{shareId}/grants/{grantId}"},
      {"POST", "/v1/organizations/{orgId}/shares/{shareId}/grants/{grantId}/resend-invite/preview"},
      {"POST", "/v1/organizations/{orgId}/shares/{shareId}/grants/{grantId}/resend-invite"},
      {"POST", "/v1/share-invitations/accept/preview"},
      {"POST", "/v1/share-invitations/accept"},
      {"POST", "/v1/received-shares/{grantId}/tokens/preview"},
      {"POST", "/v1/received-shares/{grantId}/tokens"},
      {"POST", "/v1/received-shares/{grantId}/tokens/{tokenId}/preview"},
      {"DELETE", "/v1/received-shares/{grantId}/tokens/{tokenId}"},
      // Source review and source authority.
      {"POST", "/v1/organizations/{orgId}/source-reviews"},
      {"POST", "/v1/organizations/{orgId}/source-authority-attempts/{provider}"},
      {"GET", "/v1/organizations/{orgId}/source-authority-attempts/{attemptId}"},
      {"POST", "/v1/organizations/{orgId}/source-authority-attempts/{attemptId}/cancel"},
  };
  return routes;
}

const std::vector<CloudServer::ShareRoute>& CloudServer::gateway_routes() {
  static const std::vector<ShareRoute> routes = {
      // Browser authorization and app installation, and an attempt's status.
      {"POST", "/v1/oauth/{provider}/start"},
      {"POST", "/v1/oauth/github-app/start"},
      {"GET", "/v1/oauth/attempts/{attemptId}"},
      // Connections: token enrollment, test and disconnect.
      {"POST", "/v1/oauth/{provider}/pat"},
      {"POST", "/v1/oauth/connections/{connectionId}/test"},
      {"DELETE", "/v1/oauth/connections/{connectionId}"},
      // The reads of a connection.
      {"GET", "/v1/oauth/connections/{connectionId}/repositories"},
      {"GET", "/v1/oauth/connections/{connectionId}/repositories/{repositoryId}"},
      {"GET", "/v1/oauth/connections/{connectionId}/repositories/{repositoryId}/pull-requests"},
      {"GET",
       "/v1/oauth/connections/{connectionId}/repositories/{repositoryId}/pull-requests/{number}/"
       "activity"},
      // The hosted assistant.
      {"POST", "/v1/ai/explain-commit"},
  };
  return routes;
}

std::optional<CloudServer::ShareRoute> CloudServer::share_route_of(std::string_view method,
                                                                   std::string_view target) {
  const std::string path = path_of(target);
  std::optional<ShareRoute> best;
  // Candidates match the same path, so their vectors have equal length and compare from the left
  // with true above false. For "POST /v1/oauth/github-app/start" the provider route gives
  // 1,1,1,0,1 and the app route 1,1,1,1,1, so the app route wins.
  std::vector<bool> best_literals;
  for (const auto* table : {&share_routes(), &gateway_routes()}) {
    for (const ShareRoute& route : *table) {
      // Methods are compared exactly, so "get" finds no route.
      if (route.method != method) continue;
      auto literals = literal_segments(route.path, path);
      if (!literals) continue;
      // A literal beats an id at the first segment where two candidates differ.
      if (!best || *literals > best_literals) {
        best = route;
        best_literals = std::move(*literals);
      }
    }
  }
  return best;
}

const TestCertificates& cloud_certificates() {
  static const TestCertificates certificates(kCloudNames);
  return certificates;
}

ProviderReply cloud_json(int status, std::string body) {
  ProviderReply reply;
  reply.status = status;
  reply.body = std::move(body);
  reply.content_type = "application/json";
  return reply;
}

// The code and summary are quoted here, but extra goes in as it stands, so the caller must supply
// well-formed members. An empty extra adds no comma.
std::string cloud_envelope(std::string_view code, std::string_view summary, std::string_view extra) {
  std::string body = "{\"code\":" + json::quote(code) + ",\"summary\":" + json::quote(summary);
  if (!extra.empty()) body += "," + std::string(extra);
  return body + "}";
}

ProviderReply cloud_refusal(int status, std::string_view code, std::string_view summary) {
  return cloud_json(status, cloud_envelope(code, summary));
}

ProviderReply cloud_dropped() {
  ProviderReply reply = cloud_json(200, "{\"never\":\"sent\"}");
  reply.cut_after = 0;
  return reply;
}

CloudServer::CloudServer() : CloudServer(Options{}) {}

CloudServer::CloudServer(Options options)
    : options_(options),
      api_("127.0.0.1", certificates_of(options)),
      elsewhere_("127.0.0.1", certificates_of(options)),
      share_(std::make_shared<ShareState>()) {
  api_.answer_unscripted(unscripted_reply());
  // Both listeners share the 404, but only the API listener gets the handler below. A sharing
  // route asked of the second origin is therefore unscripted.
  elsewhere_.answer_unscripted(unscripted_reply());
  // The state is shared with the handler, so a request in flight when the server goes still
  // finds it.
  api_.answer_unmatched_with([state = share_](const RecordedRequest& request) {
    return answer_share_request(*state, request);
  });
}

CloudServer::~CloudServer() {
  // Turning the option off silences the idempotency breaches as well as the unscripted requests.
  if (!options_.unscripted_fails_test) return;
  for (const ProviderServer* listener : {&api_, &elsewhere_})
    for (const RecordedRequest& request : listener->unscripted_requests())
      ADD_FAILURE() << "the fake cloud got an unscripted request: " << request.method << " "
                    << request.target;
  // The listeners are members and still exist while this body runs, so a request may be touching
  // the state.
  std::lock_guard lock(share_->mutex);
  for (const std::string& breach : share_->breaches) ADD_FAILURE() << breach;
}

// The reply repeats for a route template: its queue holds one entry that is never taken out, so
// the route does not run dry.
void CloudServer::serve(const std::string& method, const std::string& path, ProviderReply reply) {
  if (ShareState::names_route(method, path))
    return share_->script(method, path, {{std::move(reply)}, true});
  api_.serve(method, path, std::move(reply));
}

void CloudServer::serve_once(const std::string& method, const std::string& path,
                             ProviderReply reply) {
  if (ShareState::names_route(method, path))
    return share_->script(method, path, {{std::move(reply)}, false});
  api_.serve_once(method, path, std::move(reply));
}

void CloudServer::serve_sequence(const std::string& method, const std::string& path,
                                 std::vector<ProviderReply> replies) {
  // The replies are used in order, one each. After the last, or at once for an empty list, the
  // route is unscripted.
  if (ShareState::names_route(method, path))
    return share_->script(method, path,
                          {{std::make_move_iterator(replies.begin()),
                            std::make_move_iterator(replies.end())},
                           false});
  api_.serve_sequence(method, path, std::move(replies));
}

// Passing nothing switches the bearer check off again.
void CloudServer::accept_only_bearer(std::optional<std::string> bearer) {
  std::lock_guard lock(share_->mutex);
  share_->accepted_bearer = std::move(bearer);
}

// Refusals are counted from construction or the last reset, not from this call, so earlier ones
// count towards after_refusals.
void CloudServer::issue_on_refresh(std::string grant, std::size_t after_refusals) {
  std::lock_guard lock(share_->mutex);
  share_->refresh_grant = std::move(grant);
  share_->refresh_waits_for = after_refusals;
}

// Counts the requests received, whatever they were answered.
std::size_t CloudServer::refresh_count() const {
  return requests("POST", "/v1/session/refresh").size();
}

// Returning nothing hands the request back to the listener as unscripted. The steps are ordered so
// that a refused bearer is turned away before it can replay an outcome or use up an answer.
std::optional<ProviderReply> CloudServer::answer_share_request(ShareState& state,
                                                              const RecordedRequest& request) {
  const std::string path = path_of(request.target);
  std::unique_lock lock(state.mutex);
  // Handled ahead of the bearer check, because a client asks for a refresh exactly when its bearer
  // is no longer accepted.
  if (request.method == "POST" && path == "/v1/session/refresh") {
    if (!state.refresh_grant) return std::nullopt;
    // Bounded, so a client that never sends the refusals awaited fails its test instead of
    // hanging it.
    state.refused_more.wait_for(lock, std::chrono::seconds(10),
                                [&] { return state.refusals >= state.refresh_waits_for; });
    // Reached after the wait whether or not the refusals came. The token is switched under the
    // same lock as the answer is built, so requests handled later are judged by the new one.
    state.accepted_bearer = session_token_of(*state.refresh_grant);
    return cloud_json(200, *state.refresh_grant);
  }
  const auto route = share_route_of(request.method, path);
  if (!route) return std::nullopt;

  // A missing header compares unequal to the text, so a request without any bearer is refused too.
  if (state.accepted_bearer &&
      request.header("Authorization") != "Bearer " + *state.accepted_bearer) {
    ++state.refusals;
    state.refused_more.notify_all();
    return cloud_refusal(401, "VNT-CLOUD-0401", "The session is not valid.");
  }

  const std::optional<std::string> key = request.header("Idempotency-Key");
  const ShareState::ReplayKey replay{request.method, path, key.value_or("")};
  if (key) {
    if (auto seen = state.outcomes.find(replay); seen != state.outcomes.end()) {
      if (seen->second.body != request.body) {
        // The client gets an ordinary refusal it could handle, so the breach is also noted to make
        // the test fail regardless.
        state.breaches.push_back("the fake cloud got idempotency key \"" + *key + "\" again on " +
                                 request.method + " " + path + " with another body");
        return cloud_refusal(422, "VNT-CLOUD-0422", "This idempotency key was used with another body.");
      }
      // An unsettled outcome has passed the body check and now falls through to the queue for a
      // further answer.
      if (seen->second.settled) return seen->second.reply;
    }
  }

  auto queue = state.queues.find({request.method, std::string(route->path)});
  // An exhausted queue stays in the map, so it is treated like a route never scripted. No outcome
  // is stored, and the key remains free.
  if (queue == state.queues.end() || queue->second.replies.empty()) return std::nullopt;
  ProviderReply reply = queue->second.replies.front();
  // A single repeating reply stays; a reply from serve_once or serve_sequence is removed as it is
  // used.
  if (!queue->second.repeat || queue->second.replies.size() > 1) queue->second.replies.pop_front();
  // A later answer overwrites an unsettled one: after 503 and then 200, the key holds the 200 and
  // replays it from then on. A scripted 401 is left out so that the key can be sent again after
  // signing in.
  if (key && reply.status != 401) state.outcomes[replay] = {reply, request.body, reply.status < 500};
  return reply;
}

std::vector<RecordedRequest> CloudServer::requests() const { return api_.requests(); }

// The path is the concrete one a request carried, such as "/v1/organizations/o1", not a route
// template.
std::vector<RecordedRequest> CloudServer::requests(std::string_view method,
                                                   std::string_view path) const {
  std::vector<RecordedRequest> chosen;
  // The listener hands out a copy of its records, so moving entries out of it leaves the records
  // whole.
  for (RecordedRequest& request : api_.requests())
    if (request.method == method && path_of(request.target) == path) chosen.push_back(std::move(request));
  return chosen;
}

cloud::CloudEndpoint CloudServer::endpoint() const {
  cloud::CloudEndpoint endpoint;
  endpoint.api_origin = std::string(kOrigin);
  endpoint.cloud_domain = "cloud.test";
  endpoint.site_host = "www.cloud.test";
  endpoint.web_app_host = "app.cloud.test";
  endpoint.main_domain = "cloud.test";
  // Each entry reads host, port, address to connect to and its port. The client still uses the
  // test host name for its URL and certificate check, while the socket goes to the port the
  // listener got.
  endpoint.connect_to = {"api.cloud.test:443:127.0.0.1:" + std::to_string(api_.port()),
                         "elsewhere.cloud.test:443:127.0.0.1:" + std::to_string(elsewhere_.port())};
  endpoint.ca_file = api_.ca_file();
  return endpoint;
}

// Breaches are not cleared, so one made before a reset is still reported at the end.
void CloudServer::reset() {
  api_.reset();
  elsewhere_.reset();
  std::lock_guard lock(share_->mutex);
  share_->queues.clear();
  share_->outcomes.clear();
  share_->accepted_bearer.reset();
  share_->refresh_grant.reset();
  share_->refresh_waits_for = 0;
  share_->refusals = 0;
}

}  // namespace vnt::fakes
