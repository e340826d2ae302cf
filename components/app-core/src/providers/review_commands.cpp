// The repository link, pull-request and provider-page commands: the repository first, then
// who is signed in, then the link and where its connection's credential lives decide whether
// the provider service or the cloud gateway answers. The gateway's pages are read one after
// another within fixed bounds; what a bound cuts off is said in a warning, never dropped
// silently.
#include "vantorel/app-core/provider_commands.h"

#include "vantorel/app-core/app-core.h"

#include <functional>
#include <string>
#include <unordered_set>
#include <utility>

#include "command_steps.h"
#include "vantorel/app-core/providers.h"
#include "vantorel/base/text.h"
#include "vantorel/cloud-sync/cloud-sync.h"
#include "vantorel/repo-discovery/repo-discovery.h"

namespace vnt::core {
namespace {

namespace pa = ::vnt::provider_adapters;
using providers::held_on_device;
using providers::visible_connection;

constexpr std::string_view kPullRequestBound =
    "Only the newest 60 pull or merge requests were loaded. Older review history remains on the "
    "provider.";
constexpr std::string_view kActivityBound =
    "Only the newest 1,000 comments and reviews were loaded. Older activity remains on the "
    "provider.";
static_assert(providers::kGatewayPullRequestPages * providers::kGatewayPullRequestPageSize == 60 &&
                  providers::kGatewayActivityPages * providers::kGatewayActivityPageSize == 1000,
              "the bound warnings name how many were read");

// A cloud-held connection is asked only while the gateway can use it.
Result<void> gateway_usable(pa::ConnectionState state) {
  using S = pa::ConnectionState;
  switch (state) {
    case S::Connected: return Ok{};
    case S::InsufficientScope:
    case S::SsoRequired:
      return provider_auth_failed_error(
          "the linked provider connection needs additional authorization; reconnect it in "
          "Settings");
    case S::Unreachable:
    case S::TlsError:
      return provider_unreachable_error(
          "the linked provider server is not currently reachable; test the connection in "
          "Settings");
    default: break;
  }
  return provider_auth_failed_error("the linked provider connection must be reconnected in Settings");
}

using Linked = providers::LinkedRemote;

std::optional<std::string_view> cursor_view(const std::optional<std::string>& cursor) {
  if (!cursor) return std::nullopt;
  return std::string_view(*cursor);
}

Result<providers::PullRequestList> local_pull_requests(const providers::ProviderService& service,
                                                       std::string_view repository_id,
                                                       Linked linked) {
  VNT_TRY(providers::PullRequestListing listing,
          providers::linked_pull_requests(service, repository_id, std::move(linked)));
  providers::PullRequestList out;
  out.pull_requests = std::move(listing.items);
  // The list says when it was cached; its checks do not repeat it.
  for (pa::PullRequest& item : out.pull_requests) {
    for (pa::CheckRun& check : item.checks) check.cached_at.reset();
    out.partial = out.partial || item.details_partial;
  }
  if (listing.cached_at) {
    out.freshness = providers::DataFreshness::Cached;
    out.cached_at = std::move(listing.cached_at);
  }
  return out;
}

using PageFetch = std::function<Result<json::Value>(std::optional<std::string_view> cursor)>;
using PageTake = std::function<Result<void>(const json::Value& page)>;

// Asks for pages one after another, each with the cursor the one before named, until a page
// names none (an empty one included: sent on, it would ask for the first page again) or `most`
// pages were read; true when the bound stopped it. The first failure ends the listing.
Result<bool> read_pages(std::size_t most, const PageFetch& fetch, const PageTake& take) {
  std::optional<std::string> cursor;
  for (std::size_t pages = 0;;) {
    VNT_TRY(json::Value page, fetch(cursor_view(cursor)));
    VNT_TRY_VOID(take(page));
    cursor = providers::gateway_next_cursor(page);
    if (!cursor) return false;
    if (++pages == most) return true;
  }
}

// A page's completeness and warnings, added to what the listing holds so far.
void add_metadata(providers::GatewayResultMetadata& meta, bool& partial,
                  std::vector<providers::ReviewWarning>& warnings) {
  partial = partial || meta.partial;
  providers::merge_unique_warnings(warnings, std::move(meta.warnings));
}

void add_bound(std::string_view summary, bool& partial,
               std::vector<providers::ReviewWarning>& warnings) {
  providers::merge_unique_warnings(warnings, {providers::bounded_read_warning(std::string(summary))});
  partial = true;
}

Result<providers::PullRequestList> gateway_pull_requests(const cloud::CloudSync& cloud,
                                                         const Linked& linked,
                                                         std::string_view repository_id) {
  const auto& link = linked.link;
  const auto& connection = linked.connection;
  providers::PullRequestList out;
  auto fetch = [&](std::optional<std::string_view> cursor) {
    return cloud.gateway_pull_request_list(connection.id, link.provider_repository_id, "all",
                                           cursor, providers::kGatewayPullRequestPageSize);
  };
  auto take = [&](const json::Value& page) -> Result<void> {
    const json::Value* entries = page.find("pullRequests");
    if (!entries || !entries->is_array())
      return cloud_sync_error("provider response carried no pull request list");
    for (const json::Value& entry : entries->as_array()) {
      VNT_TRY(pa::PullRequest item, providers::gateway_pull_request(entry, repository_id));
      out.pull_requests.push_back(std::move(item));
    }
    VNT_TRY(providers::GatewayResultMetadata meta,
            providers::gateway_result_metadata(page, "provider pull request list"));
    add_metadata(meta, out.partial, out.warnings);
    // A live page after a cached one leaves the list cached, with the cached page's time.
    if (meta.cached) {
      out.freshness = providers::DataFreshness::Cached;
      out.cached_at = std::move(meta.cached_at);
    }
    return Ok{};
  };
  VNT_TRY(bool bounded, read_pages(providers::kGatewayPullRequestPages, fetch, take));
  if (bounded) add_bound(kPullRequestBound, out.partial, out.warnings);
  for (const pa::PullRequest& item : out.pull_requests)
    out.partial = out.partial || item.details_partial;
  return out;
}

// Kept first by id, then in the order of the bytes of "createdAt".
void settle_activity(std::vector<pa::ReviewComment>& items) {
  std::unordered_set<std::string> seen;
  std::vector<pa::ReviewComment> kept;
  kept.reserve(items.size());
  for (pa::ReviewComment& item : items) {
    if (seen.insert(item.id).second) kept.push_back(std::move(item));
  }
  providers::sort_review_comments(kept);
  items = std::move(kept);
}

Result<providers::PrCommentsPage> gateway_pr_comments(const cloud::CloudSync& cloud,
                                                      const Linked& linked, std::uint64_t number) {
  const auto& link = linked.link;
  const auto& connection = linked.connection;
  providers::PrCommentsPage out;
  auto fetch = [&](std::optional<std::string_view> cursor) {
    return cloud.gateway_pull_request_activity(connection.id, link.provider_repository_id, number,
                                               cursor, providers::kGatewayActivityPageSize);
  };
  auto take = [&](const json::Value& page) -> Result<void> {
    const json::Value* comments = page.find("comments");
    if (!comments || !comments->is_array())
      return cloud_sync_error("provider activity carried no comment list");
    const json::Value* reviews = page.find("reviews");
    if (!reviews || !reviews->is_array())
      return cloud_sync_error("provider activity carried no review list");
    VNT_TRY(std::vector<pa::ReviewComment> items,
            providers::gateway_review_comments(comments->as_array(), number));
    for (const json::Value& element : reviews->as_array()) {
      VNT_TRY(auto review, providers::gateway_review(element, number));
      if (review) items.push_back(std::move(*review));
    }
    // Ordered once, with every page read.
    for (pa::ReviewComment& item : items) out.comments.push_back(std::move(item));
    // The page's cache time and freshness are checked, not kept: a comments page has none.
    VNT_TRY(providers::GatewayResultMetadata meta,
            providers::gateway_result_metadata(page, "provider review activity"));
    add_metadata(meta, out.partial, out.warnings);
    return Ok{};
  };
  VNT_TRY(bool bounded, read_pages(providers::kGatewayActivityPages, fetch, take));
  if (bounded) add_bound(kActivityBound, out.partial, out.warnings);
  settle_activity(out.comments);
  return out;
}

// The frame of every read through the link: the repository resolved, the signed-in account
// read, then the link with its connection; none when the repository has no usable link.
struct LinkedRead {
  ResolvedRepository resolved;
  std::optional<Linked> linked;
};

Result<LinkedRead> linked_read(const AppCore& core, std::string_view repository_id) {
  VNT_TRY(ResolvedRepository resolved, core.resolve_repository(repository_id));
  VNT_TRY(auto account, core.cloud().cached_account_id());
  VNT_TRY(auto linked, providers::resolve_linked_remote(core.provider_service(),
                                                        resolved.repository.id, resolved.context,
                                                        account));
  return LinkedRead{std::move(resolved), std::move(linked)};
}

// The page address as clean text: 1 to 4096 bytes, nothing to trim, no backslash and no
// control character (C0, DEL, C1).
bool clean_page_address(std::string_view url) {
  return !url.empty() && url.size() <= 4096 &&
         text::trim_unicode_whitespace(url).size() == url.size() &&
         url.find('\\') == std::string_view::npos && !text::contains_control_character(url);
}

}  // namespace

Result<pa::RepositoryProviderLink> ProviderCommands::provider_repository_link(
    const providers::ProviderRepositoryLinkRequest& request) const {
  VNT_TRY(ResolvedRepository resolved, resolve_repository(request.repository_id));
  VNT_TRY(auto account, cloud_->cached_account_id());
  VNT_TRY(auto connection, visible_connection(*providers_, request.connection_id, account));
  if (held_on_device(connection))
    return providers::link_repository(*providers_, request, resolved.context, account);
  // Refused there, before anything is sent, when no one is signed in.
  return providers::link_repository_for_account(*providers_, *cloud_, request, resolved.context,
                                                account);
}

Result<std::vector<pa::RepositoryProviderLink>> ProviderCommands::provider_repository_links(
    std::string_view repository_id) const {
  VNT_TRY(auto entry, discovery::catalogue::get_repository(store_, repository_id));
  if (!entry) return repository_not_catalogued_error(repository_id);
  VNT_TRY(auto account, cloud_->cached_account_id());
  return providers::repository_links(*providers_, repository_id, account);
}

Result<void> ProviderCommands::provider_repository_unlink(std::string_view repository_id,
                                                          std::string_view remote_name) const {
  VNT_TRY(auto entry, discovery::catalogue::get_repository(store_, repository_id));
  if (!entry) return repository_not_catalogued_error(repository_id);
  VNT_TRY(auto account, cloud_->cached_account_id());
  return providers::unlink_repository(*providers_, repository_id, remote_name, account);
}

Result<providers::PullRequestList> ProviderCommands::provider_prs(
    std::string_view repository_id) const {
  VNT_TRY(LinkedRead read, linked_read(core_, repository_id));
  const ResolvedRepository& resolved = read.resolved;
  std::optional<Linked>& linked = read.linked;
  if (!linked) return providers::PullRequestList{};
  if (held_on_device(linked->connection))
    return local_pull_requests(*providers_, resolved.repository.id, std::move(*linked));
  VNT_TRY_VOID(gateway_usable(linked->connection.state));
  return gateway_pull_requests(*cloud_, *linked, resolved.repository.id);
}

Result<providers::PrCommentsPage> ProviderCommands::provider_pr_comments(
    std::string_view repository_id, std::uint64_t number) const {
  VNT_TRY(LinkedRead read, linked_read(core_, repository_id));
  std::optional<Linked>& linked = read.linked;
  if (!linked) return providers::PrCommentsPage{};
  if (held_on_device(linked->connection)) {
    VNT_TRY(auto comments, providers::linked_pr_comments(*providers_, std::move(*linked), number));
    return providers::PrCommentsPage{std::move(comments), false, {}};
  }
  VNT_TRY_VOID(gateway_usable(linked->connection.state));
  return gateway_pr_comments(*cloud_, *linked, number);
}

Result<std::string> ProviderCommands::provider_resource_open(std::string_view repository_id,
                                                             std::string_view url) const {
  VNT_TRY(LinkedRead read, linked_read(core_, repository_id));
  const std::optional<Linked>& linked = read.linked;
  if (!linked)
    return invalid_request_error(
        "connect and link this repository to its provider before opening provider pages");
  if (!clean_page_address(url))
    return invalid_request_error("the provider page URL is not a safe absolute URL");
  VNT_TRY(ProviderOrigin server, parse_provider_base_url(linked->connection.origin));
  // Past the policy the address begins with "http://" or "https://" (in any case), so the
  // opener can never take it for an option.
  VNT_TRY(ProviderOrigin page, parse_provider_base_url(url));
  if (!providers::provider_endpoint_eq(server, page))
    return invalid_request_error(
        "the provider page is on a different server than the linked repository connection");
  return std::string(url);
}

}  // namespace vnt::core
