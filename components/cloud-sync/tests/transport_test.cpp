// The cloud transport over real TLS to the fake cloud on 127.0.0.1: what each slot sends, how
// every kind of answer and failure becomes one error, the time limit, the redirect rule, the
// bounds of a JSON answer, and that no token or body reaches a log line or an error.
#include <gtest/gtest.h>

#include <chrono>

#include "fakes/cloud_server.h"
#include "vantorel/cloud-sync/cloud-sync.h"
#include "vantorel/http/http.h"
#include "vantorel/json/json.h"
#include "vantorel/log/log.h"
#include "vantorel/testing/testing.h"

namespace vnt::cloud {
namespace {

using fakes::cloud_dropped;
using fakes::cloud_envelope;
using fakes::cloud_json;
using fakes::cloud_refusal;
using fakes::CloudServer;
using fakes::ProviderReply;
using fakes::RecordedRequest;

// Every call in these tests passes this origin, while the sockets connect wherever the endpoint's
// connect_to list points. The URL, the Host header and the redirect rule therefore work on the
// public-looking name, not on 127.0.0.1.
constexpr std::string_view kOrigin = CloudServer::kOrigin;

// Builds the transport on the real curl client. The CA file lets TLS verification accept the fake
// server's certificate, and connect_to changes only where the socket goes, so the host name in the
// request stays the one under test. A test that needs a special limit names just that field, as in
// {.artifact_bytes = 1000}, and the others keep their defaults.
std::shared_ptr<HttpCloudTransport> transport_to(const CloudServer& server,
                                                 HttpCloudTransport::Limits limits = {}) {
  const CloudEndpoint endpoint = server.endpoint();
  http::CurlOptions options;
  options.ca_file = endpoint.ca_file;
  options.connect_to = endpoint.connect_to;
  return std::make_shared<HttpCloudTransport>(
      std::shared_ptr<http::HttpTransport>(http::make_curl_transport(options)), limits);
}

// The parse result is dereferenced without a check, so the text must be valid JSON. It need not be
// an object: the envelope test passes an array through here too.
json::Value object_of(std::string_view text) { return *json::parse(text); }

// Every text of an error, details included.
std::string all_texts(const VntError& error) {
  // The bars keep neighbouring fields apart, so a search cannot match text made from the end of
  // one field and the start of the next. Absent details count as an empty text.
  return error.code + "|" + error.summary + "|" + error.what_happened + "|" +
         error.what_remains_safe + "|" + error.recommended_action + "|" +
         error.details.value_or("");
}

// Each row makes one call against a freshly reset server, then compares the single request the
// server recorded with the row. The rows hold lambdas that capture the transport, the body and the
// prepared requests by reference, so those must be declared before the table and outlive the loop.
TEST(CloudTransport, EachSlotSendsItsMethodHeadersAndBodyToTheOriginFollowedByThePath) {
  CloudServer server;
  auto transport = transport_to(server);
  // The keys are written as b, a, while the rows expect {"a":"x","b":1} on the wire. The
  // comparison of bodies therefore also fixes the key order in which a JSON body is sent.
  const json::Value body = object_of(R"({"b":1,"a":"x"})");
  auto key = check_idempotency_key("key-1_A");
  ASSERT_OK(key);
  // The three requests cover a key with a body, a body without a key, and neither. Their results
  // are dereferenced inside the table's lambdas, so the checks below must pass before any row
  // runs.
  auto patch = CloudRequest::new_(CloudMethod::patch, "/v1/items/7?mode=merge", *key, body);
  auto with_body_delete = CloudRequest::new_(CloudMethod::delete_, "/v1/items/8", std::nullopt, body);
  auto bare_get = CloudRequest::new_(CloudMethod::get, "/v1/items", std::nullopt, std::nullopt);
  ASSERT_OK(patch);
  ASSERT_OK(with_body_delete);
  ASSERT_OK(bare_get);

  struct Case {
    const char* name;
    // The call is stored rather than made while the table is built, because the server must first
    // be reset and given its reply for that row.
    std::function<Result<uint16_t>()> send;
    std::string method;
    std::string target;  // as the server received it
    // For the three header fields, none means the header must be absent from the request, not
    // merely empty.
    std::optional<std::string> authorization;
    std::optional<std::string> content_type;
    std::optional<std::string> idempotency_key;
    std::string body;
  };
  // The slots return different result types, some with a JSON body and some with bytes. This
  // reduces each to its status or its error, so that one Case type can hold them all.
  auto status_of = [](auto result) -> Result<uint16_t> {
    if (!result) return std::move(result).error();
    return result->status;
  };
  // The length is given because a plain C string would end at the NUL after "raw": 3 + 1 + 5 + 1 =
  // 10 bytes. The NUL and the 0xff byte show that the upload is sent by length and is not treated
  // as text.
  const std::string bytes("raw\0bytes\xff", 10);
  // The last row guards against a URL client that tidies paths: with dot segments folded,
  // /v1/a/../b/./c would arrive as /v1/b/c. The row with the 65 second limit expects the same
  // request as plain post_json, since the limit must not show on the wire.
  const Case cases[] = {
      {"post_json with a token", [&] { return status_of(transport->post_json(kOrigin, "/v1/p", body, "tok")); },
       "POST", "/v1/p", "Bearer tok", "application/json", std::nullopt, R"({"a":"x","b":1})"},
      {"post_json without a token", [&] { return status_of(transport->post_json(kOrigin, "/v1/p", body, std::nullopt)); },
       "POST", "/v1/p", std::nullopt, "application/json", std::nullopt, R"({"a":"x","b":1})"},
      {"get_json", [&] { return status_of(transport->get_json(kOrigin, "/v1/g?x=1&y=%20", "tok")); },
       "GET", "/v1/g?x=1&y=%20", "Bearer tok", std::nullopt, std::nullopt, ""},
      {"put_bytes", [&] { return status_of(transport->put_bytes(kOrigin, "/v1/blob", bytes)); },
       "PUT", "/v1/blob", std::nullopt, "application/octet-stream", std::nullopt, bytes},
      {"get_bytes", [&] { return status_of(transport->get_bytes(kOrigin, "/v1/blob")); },
       "GET", "/v1/blob", std::nullopt, std::nullopt, std::nullopt, ""},
      {"put_json", [&] { return status_of(transport->put_json(kOrigin, "/v1/p", body, "tok")); },
       "PUT", "/v1/p", "Bearer tok", "application/json", std::nullopt, R"({"a":"x","b":1})"},
      {"delete", [&] { return status_of(transport->delete_(kOrigin, "/v1/d", "tok")); },
       "DELETE", "/v1/d", "Bearer tok", std::nullopt, std::nullopt, ""},
      {"post_json_with_timeout",
       [&] { return status_of(transport->post_json_with_timeout(kOrigin, "/v1/p", body, "tok", std::chrono::seconds(65))); },
       "POST", "/v1/p", "Bearer tok", "application/json", std::nullopt, R"({"a":"x","b":1})"},
      {"idempotent PATCH", [&] { return status_of(transport->send_with_idempotency_key(kOrigin, *patch, "tok")); },
       "PATCH", "/v1/items/7?mode=merge", "Bearer tok", "application/json", "key-1_A", R"({"a":"x","b":1})"},
      {"idempotent DELETE with a body",
       [&] { return status_of(transport->send_with_idempotency_key(kOrigin, *with_body_delete, std::nullopt)); },
       "DELETE", "/v1/items/8", std::nullopt, "application/json", std::nullopt, R"({"a":"x","b":1})"},
      {"idempotent GET", [&] { return status_of(transport->send_with_idempotency_key(kOrigin, *bare_get, "tok")); },
       "GET", "/v1/items", "Bearer tok", std::nullopt, std::nullopt, ""},
      {"a path sent as it is", [&] { return status_of(transport->get_json(kOrigin, "/v1/a/../b/./c", std::nullopt)); },
       "GET", "/v1/a/../b/./c", std::nullopt, std::nullopt, std::nullopt, ""},
  };
  // No client connects from port 0, so the first row passes the port comparison below.
  int previous_port = 0;
  for (const Case& c : cases) {
    // Clears the requests of the row before; the check for exactly one received request depends on
    // it.
    server.reset();
    // Replies are registered by path without the query: "/v1/g?x=1&y=%20" is served as "/v1/g".
    // Without a question mark find returns npos, and substr then keeps the whole target.
    const std::string path = c.target.substr(0, c.target.find('?'));
    server.serve(c.method, path, cloud_json(200, R"({"ok":true})"));
    auto status = c.send();
    ASSERT_OK(status);
    EXPECT_EQ(*status, 200) << c.name;
    const auto received = server.requests();
    ASSERT_EQ(received.size(), 1u) << c.name;
    const RecordedRequest& r = received[0];
    EXPECT_EQ(r.method, c.method) << c.name;
    EXPECT_EQ(r.target, c.target) << c.name;
    EXPECT_EQ(r.header("Host"), "api.cloud.test") << c.name;
    EXPECT_EQ(r.header("Authorization"), c.authorization) << c.name;
    EXPECT_EQ(r.header("Content-Type"), c.content_type) << c.name;
    EXPECT_EQ(r.header("Idempotency-Key"), c.idempotency_key) << c.name;
    EXPECT_EQ(r.body, c.body) << c.name;
    // Every request opens a connection of its own.
    EXPECT_NE(r.client_port, previous_port) << c.name;
    previous_port = r.client_port;
  }
}

// A status below 400 is not enough for success: the body must also parse as JSON, except where the
// slot leaves it unread or returns raw bytes.
TEST(CloudTransport, AnswersBelow400SucceedWithTheirJsonUnlessTheirBodyIsLeftUnread) {
  CloudServer server;
  auto transport = transport_to(server);
  server.serve("GET", "/v1/created", cloud_json(201, R"({"id":"c1"})"));
  server.serve("GET", "/v1/empty", cloud_json(200, ""));
  server.serve("GET", "/v1/text", cloud_json(200, "not json"));
  server.serve("DELETE", "/v1/gone", cloud_json(204, ""));
  server.serve("DELETE", "/v1/reset", cloud_json(205, ""));
  // The same 205 with an empty body is served to the plain DELETE and to the keyed send. The first
  // fails on the empty body, the second succeeds with a null body, so the two slots must not share
  // one rule for unread answers.
  server.serve("POST", "/v1/keyed", cloud_json(205, ""));
  // The explicit length keeps the leading NUL; without it the string would be empty. The bytes
  // must come back unchanged, although the reply is built by the JSON helper.
  server.serve("GET", "/v1/blob", cloud_json(200, std::string("\0\1\2", 3)));

  auto created = transport->get_json(kOrigin, "/v1/created", std::nullopt);
  ASSERT_OK(created);
  EXPECT_EQ(created->status, 201);
  EXPECT_EQ(created->body.dump(), R"({"id":"c1"})");

  for (const char* path : {"/v1/empty", "/v1/text"}) {
    auto invalid = transport->get_json(kOrigin, path, std::nullopt);
    ASSERT_FALSE(invalid) << path;
    EXPECT_EQ(invalid.error().code, "VNT-CLOUD-0510") << path;
    // Only the prefix is compared, because the parser's own words follow it.
    EXPECT_TRUE(invalid.error().what_happened.starts_with("invalid JSON from cloud: "))
        << invalid.error().what_happened;
  }

  auto gone = transport->delete_(kOrigin, "/v1/gone", "tok");
  ASSERT_OK(gone);
  EXPECT_EQ(gone->status, 204);
  EXPECT_TRUE(gone->body.is_null());
  // Only 204 is left unread by a DELETE; a 205 is read, and its empty body is no JSON.
  auto reset = transport->delete_(kOrigin, "/v1/reset", "tok");
  ASSERT_FALSE(reset);
  EXPECT_TRUE(reset.error().what_happened.starts_with("invalid JSON from cloud: "));
  auto keyed_request = CloudRequest::new_(CloudMethod::post, "/v1/keyed", std::nullopt, json::Value::object());
  ASSERT_OK(keyed_request);
  auto keyed = transport->send_with_idempotency_key(kOrigin, *keyed_request, "tok");
  ASSERT_OK(keyed);
  EXPECT_EQ(keyed->status, 205);
  EXPECT_TRUE(keyed->body.is_null());

  auto blob = transport->get_bytes(kOrigin, "/v1/blob");
  ASSERT_OK(blob);
  EXPECT_EQ(blob->bytes, std::string("\0\1\2", 3));
}

// Each answer below also matches a later row of the mapping; the earlier row must win.
TEST(CloudTransport, TheFirstMatchingRowNamesARefusal) {
  CloudServer server;
  auto transport = transport_to(server);
  struct Case {
    const char* name;
    ProviderReply reply;
    std::string code;
    std::string summary;
    std::string what_happened;
    std::string recommended_action;
    // Rows that leave this out still check something: the error must then carry no details.
    std::optional<std::string> details = std::nullopt;
  };
  // Both sign-in rows expect this fixed text, so the server's own summaries, "Session revoked."
  // and "Gone.", must not appear in the error.
  const std::string kSignIn = "No Vantorel cloud session is stored on this device, or it expired.";
  // The rows pin an order: provider codes, gateway trust, sign-in, not found, refresh race,
  // unavailable, any other envelope, and last the bare status. For example, a 401 carrying
  // VNT-CLOUD-0404 becomes VNT-CLOUD-0401, since sign-in is tested before not found. The refresh
  // race needs its 409: under 400 the same code passes as an ordinary envelope, and the advice
  // changes from "Retry shortly." to "Review the cause and try again."
  const Case cases[] = {
      {"provider code under 401", cloud_refusal(401, "VNT-PROVIDER-0002", "Token revoked."),
       "VNT-PROVIDER-0002", "Token revoked.", "Token revoked.", "Reconnect this provider account, then retry."},
      {"provider code without a summary", cloud_json(404, R"({"code":"VNT-PROVIDER-0009"})"),
       "VNT-PROVIDER-0009", "The provider credential needs attention.",
       "The provider credential needs attention.", "Reconnect this provider account, then retry."},
      {"gateway trust under 404", cloud_json(404, R"({"code":"VNT-CLOUD-GATEWAY-TRUST","recommendedAction":"Wait."})"),
       "VNT-CLOUD-GATEWAY-TRUST", "This part of the Vantorel cloud is not accepting requests.",
       "This part of the Vantorel cloud is not accepting requests.", "Wait."},
      {"sign-in code under 403", cloud_refusal(403, "VNT-CLOUD-0401", "Session revoked."),
       "VNT-CLOUD-0401", "Sign in to use this cloud feature.", kSignIn,
       "Use the cloud Sign in control in the title bar (device flow), then retry."},
      {"401 with a not-found code", cloud_refusal(401, "VNT-CLOUD-0404", "Gone."),
       "VNT-CLOUD-0401", "Sign in to use this cloud feature.", kSignIn,
       "Use the cloud Sign in control in the title bar (device flow), then retry."},
      {"404 with an unavailable code", cloud_refusal(404, "VNT-CLOUD-0503", "No such device."),
       "VNT-CLOUD-0404", "No such device.", "No such device.", "Refresh the authoritative list and retry."},
      {"404 with an empty body", cloud_json(404, ""), "VNT-CLOUD-0404", "The cloud resource does not exist.",
       "The cloud resource does not exist.", "Refresh the authoritative list and retry."},
      {"refresh race under 409", cloud_refusal(409, "VNT-CLOUD-REFRESH-RACE", "Raced."),
       "VNT-CLOUD-REFRESH-RACE", "Raced.", "Raced.", "Retry shortly."},
      {"refresh race under 400 is an envelope", cloud_refusal(400, "VNT-CLOUD-REFRESH-RACE", "Raced."),
       "VNT-CLOUD-REFRESH-RACE", "Raced.", "Raced.", "Review the cause and try again."},
      {"409 with another code", cloud_refusal(409, "VNT-CLOUD-0409", "Conflict."),
       "VNT-CLOUD-0409", "Conflict.", "Conflict.", "Review the cause and try again."},
      {"not-found code under 500", cloud_refusal(500, "VNT-CLOUD-0404", "Missing."),
       "VNT-CLOUD-0404", "Missing.", "Missing.", "Refresh the authoritative list and retry."},
      {"503 with an envelope", cloud_refusal(503, "VNT-OPERATION-0002", "maintenance"),
       "VNT-CLOUD-0503", "The Vantorel cloud is unavailable.",
       "The request to the cloud service could not be completed: maintenance.",
       "Retry later; nothing needs fixing locally."},
      {"503 without JSON", cloud_json(503, "<html>down</html>"), "VNT-CLOUD-0503",
       "The Vantorel cloud is unavailable.",
       "The request to the cloud service could not be completed: /v1/case.",
       "Retry later; nothing needs fixing locally."},
      {"unavailable code under 422", cloud_refusal(422, "VNT-CLOUD-0503", "paused"), "VNT-CLOUD-0503",
       "The Vantorel cloud is unavailable.", "The request to the cloud service could not be completed: paused.",
       "Retry later; nothing needs fixing locally."},
      {"400 envelope with details",
       cloud_json(400, cloud_envelope("VNT-OPERATION-0002", "Bad name.", R"("details":{"field":"name"},"whatHappened":"It was empty.")")),
       "VNT-OPERATION-0002", "Bad name.", "It was empty.", "Review the cause and try again.", R"({"field":"name"})"},
      {"400 with a foreign code", cloud_refusal(400, "E-1", "Bad name."), "VNT-CLOUD-0510",
       "The cloud sync could not complete.", "/v1/case: Bad name.", "Review the cause and retry the sync."},
      {"418 without a body", cloud_json(418, ""), "VNT-CLOUD-0510", "The cloud sync could not complete.",
       "/v1/case: HTTP 418", "Review the cause and retry the sync."},
  };
  for (const Case& c : cases) {
    server.reset();
    // All rows answer on one path because some expected texts contain it: without a usable
    // summary, the 503 row names /v1/case and the 418 row reads "/v1/case: HTTP 418".
    server.serve("GET", "/v1/case", c.reply);
    auto refused = transport->get_json(kOrigin, "/v1/case", "tok");
    ASSERT_FALSE(refused) << c.name;
    const VntError& e = refused.error();
    EXPECT_EQ(e.code, c.code) << c.name;
    EXPECT_EQ(e.summary, c.summary) << c.name;
    EXPECT_EQ(e.what_happened, c.what_happened) << c.name;
    EXPECT_EQ(e.recommended_action, c.recommended_action) << c.name;
    EXPECT_EQ(e.details, c.details) << c.name;
  }

  // No answer at all: the path and the client's own words.
  fakes::ClosedPort closed("127.0.0.1");
  // A copy of the working endpoint in which only the connection target changes. The entry reads
  // host:port:connect-host:connect-port, so requests for api.cloud.test:443 go to the closed port
  // and fail before there is any HTTP status to map.
  CloudEndpoint nowhere = server.endpoint();
  nowhere.connect_to = {"api.cloud.test:443:127.0.0.1:" + std::to_string(closed.port())};
  auto unreachable = HttpCloudTransport::for_endpoint(nowhere)->get_json(kOrigin, "/v1/session", "tok");
  ASSERT_FALSE(unreachable);
  EXPECT_EQ(unreachable.error().code, "VNT-CLOUD-0503");
  EXPECT_TRUE(unreachable.error().what_happened.starts_with(
      "The request to the cloud service could not be completed: /v1/session: "))
      << unreachable.error().what_happened;
}

// Calls the parser directly, without a server. A missing or mistyped code or summary means no
// envelope at all, while the other fields fall back to defaults when they are absent or of the
// wrong type.
TEST(CloudErrorEnvelope, NeedsAProductCodeAndASummaryAndFillsTheRest) {
  struct Case {
    const char* name;
    std::string body;
    // Does two jobs: its presence says whether parse must return an envelope, and its value is the
    // expected text. In the rows that give no whatHappened the expected value is "S", the summary.
    std::optional<std::string> what_happened;  // none: no envelope
    std::string what_remains_safe{};
    std::optional<std::string> details{};
  };
  // In the row that keeps details, {"b":2,"a":1} comes back as {"a":1,"b":2}: details are the
  // parsed value written out again, not a slice of the received text. A null counts as absent, and
  // an unknown member such as "extra" does not spoil the envelope.
  const Case cases[] = {
      {"no code", R"({"summary":"S"})", std::nullopt},
      {"code without the product prefix", R"({"code":"CLOUD-1","summary":"S"})", std::nullopt},
      {"code not a text", R"({"code":401,"summary":"S"})", std::nullopt},
      {"no summary", R"({"code":"VNT-X-1"})", std::nullopt},
      {"not an object", R"(["VNT-X-1","S"])", std::nullopt},
      {"details absent", R"({"code":"VNT-X-1","summary":"S"})", "S",
       "Nothing was changed by the request that was refused."},
      {"details null", R"({"code":"VNT-X-1","summary":"S","details":null})", "S",
       "Nothing was changed by the request that was refused."},
      {"details kept", R"({"code":"VNT-X-1","summary":"S","details":[1,{"b":2,"a":1}]})", "S",
       "Nothing was changed by the request that was refused.", R"([1,{"a":1,"b":2}])"},
      {"texts of the wrong type default", R"({"code":"VNT-X-1","summary":"S","whatHappened":5,"whatRemainsSafe":null})",
       "S", "Nothing was changed by the request that was refused."},
      {"texts given", R"({"code":"VNT-X-1","summary":"S","whatHappened":"W","whatRemainsSafe":"R","extra":1})",
       "W", "R"},
  };
  for (const Case& c : cases) {
    auto parsed = CloudErrorEnvelope::parse(object_of(c.body));
    // Compares presence first and stops the test on a mismatch, so the dereference of
    // c.what_happened below is reached only when the row has a value.
    ASSERT_EQ(parsed.has_value(), c.what_happened.has_value()) << c.name;
    if (!parsed) continue;
    EXPECT_EQ(parsed->code, "VNT-X-1") << c.name;
    EXPECT_EQ(parsed->summary, "S") << c.name;
    EXPECT_EQ(parsed->what_happened, *c.what_happened) << c.name;
    EXPECT_EQ(parsed->what_remains_safe, c.what_remains_safe) << c.name;
    EXPECT_EQ(parsed->details, c.details) << c.name;
  }
}

// The limit is injected as one second; the server would take far longer, so a missing limit
// shows as a wait of many seconds.
TEST(CloudTransport, ASlowHeadATrickledBodyAndAnEndlessBodyEachEndAtTheTimeLimit) {
  CloudServer server;
  auto transport = transport_to(server, {.request = std::chrono::seconds(1)});
  ProviderReply slow_head = cloud_json(200, R"({"ok":true})");
  slow_head.delay_head = std::chrono::seconds(60);
  // Leading spaces are legal JSON, so this body would parse if it were read to its end; only the
  // time limit can fail it. Data keeps arriving, so a limit that covered only the connection, the
  // head or an idle line would not stop it.
  ProviderReply trickled = cloud_json(200, std::string(200, ' ') + "{}");
  trickled.trickle = std::chrono::milliseconds(100);
  // The array is opened and never closed, so there is no complete answer to wait for.
  ProviderReply endless = cloud_json(200, "[");
  endless.trickle = std::chrono::milliseconds(20);
  endless.endless = true;
  server.serve("GET", "/v1/slow", slow_head);
  server.serve("POST", "/v1/slow", slow_head);
  server.serve("GET", "/v1/trickle", trickled);
  server.serve("GET", "/v1/endless", endless);

  for (const char* path : {"/v1/slow", "/v1/trickle", "/v1/endless"}) {
    const auto started = std::chrono::steady_clock::now();
    auto late = transport->get_json(kOrigin, path, std::nullopt);
    const auto took = std::chrono::steady_clock::now() - started;
    ASSERT_FALSE(late) << path;
    // The code separates a timeout from a bad body: VNT-CLOUD-0503 means the request ran out of
    // time, whereas a cut-off body handed to the parser would give VNT-CLOUD-0510.
    EXPECT_EQ(late.error().code, "VNT-CLOUD-0503") << path;
    // Ten seconds leaves room for a slow machine above the one second limit, yet stays far below
    // the 60 seconds for which the slow head is held back.
    EXPECT_LT(took, std::chrono::seconds(10)) << path;
  }
  // The caller's own limit holds for slot 7.
  auto base = transport_to(server);
  const auto started = std::chrono::steady_clock::now();
  // This transport was built with the default limits, so the one second passed here is what has to
  // end the wait.
  auto late = base->post_json_with_timeout(kOrigin, "/v1/slow", json::Value::object(), std::nullopt,
                                           std::chrono::seconds(1));
  EXPECT_FALSE(late);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
  server.reset();  // lets the held heads go
}

TEST(CloudTransport, RedirectsAreFollowedOnlyWithinTheOriginAndNeverBySlot8) {
  CloudServer server;
  auto transport = transport_to(server);
  // Builds a redirect with an empty body. The assignment replaces any headers the reply had,
  // leaving Location alone, which may be relative or absolute.
  auto to = [](int status, std::string location) {
    ProviderReply reply = cloud_json(status, "");
    reply.headers = {{"Location", std::move(location)}};
    return reply;
  };
  // The common tail of every refusal. The method and path put before it are those of the caller's
  // first request, even when a later hop is the one refused, as the hop test below shows with
  // /v1/hop0.
  const std::string kRefused =
      " with a redirect, and this request is not redirected: a redirect chooses where an "
      "already-authorized request goes. Nothing was sent to the second location and the request "
      "was not retried";

  // A 307 would send the body again, to another origin.
  server.serve("POST", "/v1/session/refresh", to(307, "https://elsewhere.cloud.test/v1/steal"));
  auto away = transport->post_json(kOrigin, "/v1/session/refresh",
                                   object_of(R"({"refreshToken":"rt"})"), std::nullopt);
  ASSERT_FALSE(away);
  EXPECT_EQ(away.error().code, "VNT-CLOUD-0510");
  EXPECT_EQ(away.error().what_happened, "the cloud answered POST /v1/session/refresh" + kRefused);
  // The error alone would not prove that the refresh token stayed here; the other host's own
  // record shows that no request reached it.
  EXPECT_TRUE(server.elsewhere().requests().empty());

  // Another port or scheme of the same host is another origin too.
  server.serve("GET", "/v1/port", to(302, "https://api.cloud.test:8443/v1/x"));
  server.serve("GET", "/v1/clear", to(302, "http://api.cloud.test/v1/x"));
  for (const char* path : {"/v1/port", "/v1/clear"}) {
    auto refused = transport->get_json(kOrigin, path, "tok");
    ASSERT_FALSE(refused) << path;
    EXPECT_EQ(refused.error().what_happened, "the cloud answered GET " + std::string(path) + kRefused);
  }

  // Within the origin: followed, relative or absolute, a POST turned GET by a 302, the token
  // left behind.
  server.serve("POST", "/v1/moved", to(302, "/v1/here?from=moved"));
  server.serve("GET", "/v1/here", cloud_json(200, R"({"here":true})"));
  // The reply waits under GET only, so a hop that remained a POST would not find it. The checks
  // below also require that the query of the Location survives, that the body is gone, and that
  // the token is not repeated even though the origin is the same.
  auto followed = transport->post_json(kOrigin, "/v1/moved", object_of("{}"), "tok");
  ASSERT_OK(followed);
  EXPECT_EQ(followed->body.dump(), R"({"here":true})");
  auto hops = server.requests("GET", "/v1/here");
  ASSERT_EQ(hops.size(), 1u);
  EXPECT_EQ(hops[0].target, "/v1/here?from=moved");
  EXPECT_EQ(hops[0].header("Authorization"), std::nullopt);
  EXPECT_EQ(hops[0].body, "");

  // A 308 keeps the method and the body on the same origin.
  server.serve("PUT", "/v1/profile", to(308, "https://api.cloud.test/v1/profile2"));
  // Registered for PUT only, so a hop that changed the method would miss this reply.
  server.serve("PUT", "/v1/profile2", cloud_json(200, "{}"));
  auto kept = transport->put_json(kOrigin, "/v1/profile", object_of(R"({"displayName":"D"})"), "tok");
  ASSERT_OK(kept);
  ASSERT_EQ(server.requests("PUT", "/v1/profile2").size(), 1u);
  EXPECT_EQ(server.requests("PUT", "/v1/profile2")[0].body, R"({"displayName":"D"})");

  // Five hops are followed, a sixth is refused.
  for (int i = 0; i < 6; ++i)
    server.serve("GET", "/v1/hop" + std::to_string(i), to(302, "/v1/hop" + std::to_string(i + 1)));
  // Replaces the last redirect of the loop with an answer. The chain hop0, hop1, hop2, hop3, hop4,
  // hop5 now takes exactly five redirects, the most that are followed.
  server.serve("GET", "/v1/hop5", cloud_json(200, R"({"hops":5})"));
  auto five = transport->get_json(kOrigin, "/v1/hop0", std::nullopt);
  ASSERT_OK(five);
  // Makes hop5 redirect again, so the same start now needs a sixth hop, which is refused.
  server.serve("GET", "/v1/hop5", to(302, "/v1/hop6"));
  auto too_many = transport->get_json(kOrigin, "/v1/hop0", std::nullopt);
  ASSERT_FALSE(too_many);
  EXPECT_EQ(too_many.error().what_happened, "the cloud answered GET /v1/hop0" + kRefused);

  // Slot 8 follows nothing, not even within the origin.
  auto request = CloudRequest::new_(CloudMethod::post, "/v1/shares", std::nullopt, object_of("{}"));
  ASSERT_OK(request);
  // The POST to /v1/moved above left a GET of /v1/here in the record. Without this reset the final
  // check, that slot 8 caused no such request, would fail.
  server.reset();
  server.serve("POST", "/v1/shares", to(302, "/v1/here"));
  auto idempotent = transport->send_with_idempotency_key(kOrigin, *request, "tok");
  ASSERT_FALSE(idempotent);
  EXPECT_EQ(idempotent.error().what_happened, "the cloud answered POST /v1/shares" + kRefused);
  EXPECT_TRUE(server.requests("GET", "/v1/here").empty());
}

TEST(CloudTransport, AJsonAnswerIsBoundedInSizeAndNesting) {
  CloudServer server;
  auto transport = transport_to(server);
  // 33 << 20 is 34,603,008 spaces between two brackets. That is valid JSON, so only the size bound
  // can refuse it.
  server.serve("GET", "/v1/huge", cloud_json(200, "[" + std::string(33u << 20, ' ') + "]"));
  // Also well formed, and refused for its 129 levels alone. With the 100 levels accepted below,
  // the test places the nesting limit somewhere from 100 to 128 without fixing the exact number.
  server.serve("GET", "/v1/deep", cloud_json(200, std::string(129, '[') + std::string(129, ']')));
  server.serve("GET", "/v1/fits", cloud_json(200, std::string(100, '[') + std::string(100, ']')));
  for (const char* path : {"/v1/huge", "/v1/deep"}) {
    auto refused = transport->get_json(kOrigin, path, std::nullopt);
    ASSERT_FALSE(refused) << path;
    EXPECT_EQ(refused.error().code, "VNT-CLOUD-0510") << path;
    // Both bounds are reported like malformed JSON, with the same code and prefix, so a caller
    // cannot tell them apart by the code.
    EXPECT_TRUE(refused.error().what_happened.starts_with("invalid JSON from cloud: "))
        << refused.error().what_happened;
  }
  auto fits = transport->get_json(kOrigin, "/v1/fits", std::nullopt);
  EXPECT_OK(fits);

  // Lowers only the artifact bound, so that 1001 bytes, one more than allowed, are enough to reach
  // it. The byte slot reports this with a prefix of its own, not as invalid JSON.
  auto small = transport_to(server, {.artifact_bytes = 1000});
  server.serve("GET", "/v1/artifact", cloud_json(200, std::string(1001, 'a')));
  auto artifact = small->get_bytes(kOrigin, "/v1/artifact");
  ASSERT_FALSE(artifact);
  EXPECT_TRUE(artifact.error().what_happened.starts_with("cannot read artifact bytes: "));
}

TEST(CloudTransport, NoTokenOrBodyReachesALogLineOrAnError) {
  CloudServer server;
  // The short limit makes the request to /v1/slow fail after one second instead of waiting for the
  // 60 second head.
  auto transport = transport_to(server, {.request = std::chrono::seconds(1)});
  // The token and the body text are distinctive and differ from each other, so a match in an error
  // or a log line cannot be chance and shows which of the two got out.
  const std::string token = "tok-Q7VX2MNP";
  const std::string secret = "body-8XKCD4RT";
  const json::Value body = object_of(R"({"refreshToken":")" + secret + R"("})");
  ProviderReply slow = cloud_json(200, "{}");
  slow.delay_head = std::chrono::seconds(60);
  // The four paths fail in different ways: a sign-in refusal, a 500 whose body is not JSON, a
  // timeout, and a connection dropped without an answer. Each builds its error text along a
  // different route, and none may include what was sent.
  server.serve("POST", "/v1/unauthorized", cloud_json(401, ""));
  server.serve("POST", "/v1/broken", cloud_json(500, "internal"));
  server.serve("POST", "/v1/slow", slow);
  server.serve("POST", "/v1/dropped", cloud_dropped());

  // Created before the first request so that it is in place when the transport logs.
  log::CapturingSink logs;
  for (const char* path : {"/v1/unauthorized", "/v1/broken", "/v1/slow", "/v1/dropped"}) {
    auto failed = transport->post_json(kOrigin, path, body, token);
    ASSERT_FALSE(failed) << path;
    const std::string texts = all_texts(failed.error());
    EXPECT_EQ(texts.find(token), std::string::npos) << path << ": " << texts;
    EXPECT_EQ(texts.find(secret), std::string::npos) << path << ": " << texts;
  }
  for (const log::Event& event : logs.events()) {
    EXPECT_EQ(event.text.find(token), std::string::npos) << event;
    EXPECT_EQ(event.text.find(secret), std::string::npos) << event;
  }
  // The token did go where it belongs.
  ASSERT_FALSE(server.requests().empty());
  // Gives the searches above their meaning: had the token never been sent, its absence from errors
  // and logs would prove nothing. Entry 0 is the first request of the loop, the one to
  // /v1/unauthorized.
  EXPECT_EQ(server.requests()[0].header("Authorization"), "Bearer " + token);
  // Releases the head still held for /v1/slow, so the end of the test does not wait out its delay.
  server.reset();
}

}  // namespace
}  // namespace vnt::cloud
