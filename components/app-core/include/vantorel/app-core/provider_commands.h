// The providers room (src/providers): the provider connection commands, and the repository
// links, pull requests and provider pages they serve; each branches on where the
// connection's credential lives, the provider service for one held here and the cloud
// gateway for one held there. The service and the records are providers.h's.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vantorel/app-core/providers.h"
#include "vantorel/app-core/room.h"

namespace vnt::share {
struct ShareSourceIdentity;
}

namespace vnt::core {

class ProviderCommands : Room {
 public:
  explicit ProviderCommands(const AppCore& core);

  // -- Provider connections (src/providers/provider_commands.cpp) ---------------------------
  // Each first reads the signed-in product account from the cached profile (its failure ends
  // the command). A connection id is looked up among the connections that account can see
  // (VNT-OPERATION-0002 "the provider connection is not available for the signed-in product
  // account"); a connection whose credential the cloud gateway holds is never used without
  // that account: VNT-CLOUD-0401 before anything is sent or changed. GitHub's device flow
  // needs no account and is the provider service's own (providers::connect_start, _poll).

  // The visible connections, by login then origin.
  Result<std::vector<provider_adapters::ProviderConnection>> provider_connections_list() const;
  // The accounts owning at least one visible connection.
  Result<std::vector<provider_adapters::ProviderAccount>> provider_accounts_list() const;
  // A cloud-held connection answers {"lastTestedAt","login","state"} from what is stored,
  // with no request; a local one is tested with its provider first.
  Result<json::Value> provider_auth_state(std::string_view account_id) const;
  // Connects locally; a self-managed GitLab token of a signed-in account is then enrolled at
  // the gateway, whose refusal keeps the local connection. A failed replacement never leaves
  // the surviving connection without its token.
  Result<provider_adapters::ProviderConnection> provider_connect_token(
      const providers::ProviderTokenConnectRequest& request) const;
  // A cloud-held connection's test stores the gateway's connection before the health is read;
  // an answer naming another connection is refused before anything is stored.
  Result<providers::ProviderConnectionTest> provider_connection_test(
      std::string_view connection_id) const;
  // A connection not only on this device is deleted at the gateway first (VNT-CLOUD-0404
  // counts as deleted; any other failure removes nothing), then its rows and token here.
  Result<void> provider_disconnect(std::string_view account_id) const;
  // One page; through the gateway no further page is fetched.
  Result<provider_adapters::ProviderRepositoryPage> provider_repositories_discover(
      std::string_view connection_id, const std::optional<std::string>& cursor,
      std::uint32_t limit) const;
  // The cloud-held flows: signed out is refused before the kind is looked at.
  Result<json::Value> provider_browser_connect_start(ProviderKind kind) const;
  Result<json::Value> provider_app_install_start() const;
  // Only the sign-in check; the entry point opens the page. The signed-in account id.
  Result<std::string> provider_browser_connect_open(std::string_view state_id) const;
  // An object of the attempt's "status", its "error" as the gateway sent it and, once
  // complete, the stored "connection".
  Result<json::Value> provider_browser_connect_poll(std::string_view state_id) const;

  // -- Repository links, pull requests, provider pages (src/providers/review_commands.cpp) --
  // Account id first, as above. A repository id without a catalogue entry is
  // VNT-REPO-DISCOVERY-0001 before anything else is read.

  // Links the request's remote through its connection: the provider itself confirms the
  // repository for a connection held here, the gateway for a cloud-held one. The stored link.
  Result<provider_adapters::RepositoryProviderLink> provider_repository_link(
      const providers::ProviderRepositoryLinkRequest& request) const;
  // The links whose connection the account can see, by remote name.
  Result<std::vector<provider_adapters::RepositoryProviderLink>> provider_repository_links(
      std::string_view repository_id) const;
  Result<void> provider_repository_unlink(std::string_view repository_id,
                                          std::string_view remote_name) const;
  // The linked repository's pull or merge requests: a connection held here lists the open
  // ones (its cache answers when the provider cannot), a cloud-held one every state through
  // the gateway, at most 5 pages of 12. No usable link: an empty live list, nothing asked.
  Result<providers::PullRequestList> provider_prs(std::string_view repository_id) const;
  // One pull request's comments and reviews, oldest first; through the gateway at most 10
  // pages of 100, repeats (by id) dropped. No usable link: an empty page.
  Result<providers::PrCommentsPage> provider_pr_comments(std::string_view repository_id,
                                                         std::uint64_t number) const;
  // The address, unchanged, once it is clean text and an absolute http(s) address on the
  // linked connection's own server (scheme, host and port); VNT-OPERATION-0002 otherwise.
  // It then begins with its scheme, so an opener can never read it as an option. Opens
  // nothing itself.
  Result<std::string> provider_resource_open(std::string_view repository_id,
                                             std::string_view url) const;
  // The key the sharing service lists a provider-linked repository's shares under
  // (src/providers/share_source_key.cpp): the origin through the provider URL policy first
  // (its refusal returned as it is), written canonically (the port only when not the
  // scheme's default), then checked as a share source identity: "github" or "gitlab", an
  // identifier-rule repository id, an https origin of at most 200 bytes. Include
  // share-engine/share-engine.h for the record.
  static Result<share::ShareSourceIdentity> share_source_key_from_remote(
      std::string_view provider, std::string_view origin,
      std::string_view provider_repository_id);

 private:
  const store::AppStore& store_;
  cloud::CloudSync* cloud_;
  providers::ProviderService* providers_;
};

}  // namespace vnt::core
