#include "fakes/cloud_server.h"

#include "vantorel/json/json.h"

namespace vnt::fakes {
namespace {

const TestCertificates& certificates_of(const CloudServer::Options& options) {
  return options.certificates ? *options.certificates : cloud_certificates();
}

ProviderReply unscripted_reply() {
  return cloud_refusal(404, "VNT-CLOUD-0404", "The fake cloud has no scripted answer for this request.");
}

std::string path_of(std::string_view target) {
  return std::string(target.substr(0, target.find('?')));
}

}  // namespace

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
      elsewhere_("127.0.0.1", certificates_of(options)) {
  api_.answer_unscripted(unscripted_reply());
  elsewhere_.answer_unscripted(unscripted_reply());
}

CloudServer::~CloudServer() {
  if (!options_.unscripted_fails_test) return;
  for (const ProviderServer* listener : {&api_, &elsewhere_})
    for (const RecordedRequest& request : listener->unscripted_requests())
      ADD_FAILURE() << "the fake cloud got an unscripted request: " << request.method << " "
                    << request.target;
}

void CloudServer::serve(const std::string& method, const std::string& path, ProviderReply reply) {
  api_.serve(method, path, std::move(reply));
}

void CloudServer::serve_once(const std::string& method, const std::string& path,
                             ProviderReply reply) {
  api_.serve_once(method, path, std::move(reply));
}

void CloudServer::serve_sequence(const std::string& method, const std::string& path,
                                 std::vector<ProviderReply> replies) {
  api_.serve_sequence(method, path, std::move(replies));
}

std::vector<RecordedRequest> CloudServer::requests() const { return api_.requests(); }

std::vector<RecordedRequest> CloudServer::requests(std::string_view method,
                                                   std::string_view path) const {
  std::vector<RecordedRequest> chosen;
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
  endpoint.connect_to = {"api.cloud.test:443:127.0.0.1:" + std::to_string(api_.port()),
                         "elsewhere.cloud.test:443:127.0.0.1:" + std::to_string(elsewhere_.port())};
  endpoint.ca_file = api_.ca_file();
  return endpoint;
}

void CloudServer::reset() {
  api_.reset();
  elsewhere_.reset();
}

}  // namespace vnt::fakes
