// The open pull or merge requests of a linked repository, enriched on a few worker threads and
// kept in the response cache, which answers when the provider cannot; and the comments of one
// of them, read live.
#include <algorithm>
#include <exception>
#include <string>
#include <thread>
#include <utility>

#include "credential_steps.h"
#include "vantorel/credential-broker/credential-broker.h"
#include "vantorel/log/log.h"

namespace vnt::core::providers {
namespace {

// Lists the open pull or merge requests of a linked repository and reads the comments of one of
// them, for GitHub and GitLab. Both reads resolve the link, fetch its token from the broker and
// only then build a client for the provider. A listing costs one list call plus further reads for
// each entry, shared out over worker threads that write to separate slots and are joined before
// the result is put together. A live list goes into the response cache, and a failed one falls
// back to the entry under the same key. Comments have no such fallback, so a provider failure
// reaches the caller.
constexpr std::string_view kLogTarget = "app_core::providers";

struct LocalLink {
  LinkedRemote linked;
  std::string token;
};

// The linked remote with its token. A link through the gateway is not this service's to read.
Result<LocalLink> local_link(const ProviderService& service, LinkedRemote linked) {
  // This reference points into `linked`, so it may be used only until `linked` is moved into the
  // result below.
  const pa::ProviderConnection& connection = linked.connection;
  // Decided before the broker is asked, so a gateway-held connection never starts a local
  // credential lookup.
  if (connection.credential_location == pa::CredentialLocation::Gateway) {
    return invalid_request_error(kGatewayHeldText);
  }
  VNT_TRY(auto token, service.broker().read_provider_connection(connection.id, connection.kind,
                                                                connection.login));
  // The lookup worked but found no token. That is reported as an authentication failure, while a
  // failed lookup has already returned its own error.
  if (!token) return provider_auth_failed_error("the local credential is missing");
  return LocalLink{std::move(linked), std::move(*token)};
}

// The live failure when the cached list cannot stand in for it: an entry that no longer reads
// is no answer (an empty list would say the repository has no open pull requests). The next
// listing that reaches the provider writes the entry afresh.
VntError unreadable_cache_error(VntError live, std::string_view reason) {
  log::warn(kLogTarget, "the cached pull request list cannot be read",
            {log::Field("error", reason)});
  // The live error is extended, not replaced, so the caller still sees why the provider could not
  // answer, followed by why the cached copy could not help.
  live.what_happened += " The pull request list kept from the last listing could not be read "
                        "either, so none is shown: " + std::string(reason) + ".";
  live.recommended_action =
      "Check your network, then retry; the next listing that reaches the provider replaces "
      "the unreadable copy.";
  return live;
}

// Enriches one entry; each worker builds its own, with its own client.
using Enrich = std::function<std::pair<std::size_t, pa::PullRequest>(std::size_t index)>;

// Entries w, w + workers, ... on worker w, at most four workers; the items in list order. A
// worker that cannot start or ends abnormally fails the whole read: a list with items missing
// is never returned.
Result<std::vector<pa::PullRequest>> enrich_all(std::size_t count,
                                                const std::function<Enrich()>& make_worker) {
  std::vector<pa::PullRequest> items;
  if (count == 0) return items;
  // Never more workers than entries, so each thread has at least one to enrich. Entries are dealt
  // out by stride: with 10 entries and 4 workers, worker 1 takes 1, 5 and 9, and worker 3 takes 3
  // and 7.
  const std::size_t workers = std::min(count, kPullRequestWorkers);
  // One slot per entry, sized before any thread starts. The vector never grows afterwards and no
  // two workers share an index, so the slots need no lock.
  std::vector<std::optional<pa::PullRequest>> slots(count);
  // Chars and not `std::vector<bool>`, which packs its flags into shared words: two workers
  // setting neighbouring flags would then race.
  std::vector<char> failed(workers, 0);
  std::vector<std::thread> threads;
  bool started = true;
  for (std::size_t w = 0; w < workers; ++w) {
    try {
      // `w` is captured by value because the loop changes it while the threads run. Everything
      // else is captured by reference and stays alive until the join below.
      threads.emplace_back([&, w] {
        try {
          // Built inside the thread and inside the try, so an exception while creating the client
          // also counts as this worker's failure.
          const Enrich enrich = make_worker();
          for (std::size_t i = w; i < count; i += workers) {
            auto [index, item] = enrich(i);
            // The index comes back with the item so that a mismatch fails the read and no item
            // lands at another entry's position.
            if (index != i) throw std::logic_error("enriched entry out of place");
            slots[i] = std::move(item);
          }
        } catch (...) {
          // An exception that left the thread function would end the whole process, so it becomes
          // a flag that is read after the join.
          failed[w] = 1;
        }
      });
    } catch (const std::exception&) {
      // Threads already started are left to finish. Leaving the loop leads to the join, not
      // straight out of the function.
      started = false;
      break;
    }
  }
  // Must come before any return: destroying a joinable thread terminates the process, and the
  // workers still use this frame's locals. The join also makes their writes to `slots` and
  // `failed` visible here.
  for (std::thread& thread : threads) thread.join();
  const bool whole = started && std::none_of(failed.begin(), failed.end(), [](char f) { return f; });
  if (!whole) {
    return provider_unreachable_error("the pull request details could not be read");
  }
  items.reserve(count);
  // Each slot holds a value here, because every worker started and went through its whole stride
  // without throwing.
  for (auto& slot : slots) items.push_back(std::move(*slot));
  return items;
}

// Makes the single list call on this thread, then passes `enrich_all` a factory that gives each
// worker its own client. The list, the remote and the endpoints are borrowed by the workers, which
// is sound only because `enrich_all` joins them before it returns.
Result<std::vector<pa::PullRequest>> live_pull_requests(const ProviderService& service,
                                                        const LocalLink& local,
                                                        std::string_view repository_id) {
  const pa::ProviderConnection& connection = local.linked.connection;
  const mapping::ParsedRemote& remote = local.linked.remote;
  const std::string repo_id(repository_id);
  switch (connection.kind) {
    case ProviderKind::Github: {
      VNT_TRY(auto endpoints,
              service.endpoints().provider_endpoints(ProviderKind::Github, connection.origin));
      const auto client =
          service.github_client(endpoints.api_base_url, endpoints.web_base_url, local.token);
      // The two providers name the same state differently: "open" here, "opened" for GitLab merge
      // requests. `kPullRequestListLimit` is passed as the limit in both cases.
      VNT_TRY(pa::GitHubPullRequestList list,
              client.pull_requests(remote.namespace_, remote.name, "open", kPullRequestListLimit));
      return enrich_all(list.items.size(), [&]() -> Enrich {
        // Held by a shared pointer because `std::function` requires a copyable callable; the
        // client lives as long as the last copy of the lambda.
        auto own = std::make_shared<pa::GitHubClient>(
            service.github_client(endpoints.api_base_url, endpoints.web_base_url, local.token));
        return [&, own](std::size_t i) {
          return pa::github_enrich_pull_request(*own, remote.namespace_, remote.name, repo_id,
                                                list.has_more, i, list.items[i]);
        };
      });
    }
    case ProviderKind::Gitlab: {
      // GitLab calls take the project as one full name, where the GitHub calls take namespace and
      // name separately.
      const std::string project = mapping::repository_full_name(remote);
      const auto client = service.gitlab_client(connection.origin, local.token);
      VNT_TRY(pa::GitLabMergeRequestList list,
              client.merge_requests(project, "opened", kPullRequestListLimit));
      return enrich_all(list.items.size(), [&]() -> Enrich {
        auto own = std::make_shared<pa::GitLabClient>(
            service.gitlab_client(connection.origin, local.token));
        return [&, own](std::size_t i) {
          return gitlab_enrich_merge_request(*own, project, repo_id, list.has_more, i,
                                             list.items[i]);
        };
      });
    }
    default: break;
  }
  return invalid_request_error("review integration currently supports GitHub and GitLab");
}

}  // namespace

// Resolves the link without an account and then lists through it. A caller that already holds the
// resolved link uses `linked_pull_requests` directly. A repository without a link yields an empty
// listing, not an error.
Result<PullRequestListing> pull_requests(const ProviderService& service,
                                         std::string_view repository_id,
                                         const git::GitContext& repository) {
  VNT_TRY(auto linked, resolve_linked_remote(service, repository_id, repository, std::nullopt));
  if (!linked) return PullRequestListing{};
  return linked_pull_requests(service, repository_id, std::move(*linked));
}

Result<PullRequestListing> linked_pull_requests(const ProviderService& service,
                                                std::string_view repository_id,
                                                LinkedRemote linked) {
  VNT_TRY(auto local, local_link(service, std::move(linked)));
  const pa::RepositoryProviderLink& link = local.linked.link;
  // The key names the connection, repository, remote and provider repository, such as
  // "prs:c1:r1:origin:42". Linking the remote to another provider repository changes the key, so
  // the former repository's list is not served for the new one.
  const std::string key = "prs:" + local.linked.connection.id + ":" + std::string(repository_id) +
                          ":" + link.remote_name + ":" + link.provider_repository_id;

  auto live = live_pull_requests(service, local, repository_id);
  if (live) {
    // The live items stand even when they cannot be kept.
    auto stored = service.cache_store().store_cached_response(key, std::nullopt,
                                                              pa::pull_requests_to_json(*live));
    if (!stored) {
      log::warn(kLogTarget, "cannot cache the pull request list",
                {log::Field("error", stored.error().what_happened)});
    }
    return PullRequestListing{std::move(*live), std::nullopt};
  }
  VNT_TRY(auto entry, service.cache_store().cached_response(key));
  // Nothing was kept under this key, so the provider's own failure is the answer.
  if (!entry) return std::move(live.error());
  auto read = pa::pull_requests_from_json(entry->payload_json);
  if (!read) return unreadable_cache_error(std::move(live).error(), read.error().message);
  std::vector<pa::PullRequest> items = std::move(*read);
  for (pa::PullRequest& item : items) {
    // Each check carries the time of the cached entry, so its status is not taken for a current
    // one. The time is copied here, before the return below moves it out of the entry.
    for (pa::CheckRun& check : item.checks) check.cached_at = entry->cached_at;
  }
  log::warn(kLogTarget, "provider down; serving cached PR data",
            {log::Field("code", live.error().code),
             log::Field("error", live.error().what_happened)});
  // A set `cached_at` is what tells the caller the list came from the cache; the live path leaves
  // it empty.
  return PullRequestListing{std::move(items), std::move(entry->cached_at)};
}

Result<std::vector<pa::ReviewComment>> pr_comments(const ProviderService& service,
                                                   std::string_view repository_id,
                                                   uint64_t number,
                                                   const git::GitContext& repository) {
  VNT_TRY(auto linked, resolve_linked_remote(service, repository_id, repository, std::nullopt));
  if (!linked) return std::vector<pa::ReviewComment>();
  return linked_pr_comments(service, std::move(*linked), number);
}

Result<std::vector<pa::ReviewComment>> linked_pr_comments(const ProviderService& service,
                                                          LinkedRemote linked, uint64_t number) {
  VNT_TRY(auto local, local_link(service, std::move(linked)));
  const pa::ProviderConnection& connection = local.linked.connection;
  const mapping::ParsedRemote& remote = local.linked.remote;
  std::vector<pa::ReviewComment> comments;
  switch (connection.kind) {
    case ProviderKind::Github: {
      VNT_TRY(auto endpoints,
              service.endpoints().provider_endpoints(ProviderKind::Github, connection.origin));
      const auto client =
          service.github_client(endpoints.api_base_url, endpoints.web_base_url, local.token);
      // Review comments and conversation comments come from separate GitHub calls. If either fails
      // the whole read fails, so a half-read discussion is not returned as complete.
      VNT_TRY(auto review, client.review_comments(remote.namespace_, remote.name, number));
      for (const auto& element : review) {
        comments.push_back(pa::github_review_comment_from_json(element, number));
      }
      // GitHub treats a pull request as an issue too, and its general conversation is filed there
      // under the same number.
      VNT_TRY(auto issue, client.issue_comments(remote.namespace_, remote.name, number));
      for (const auto& element : issue) {
        comments.push_back(pa::github_issue_comment_from_json(element, number));
      }
      break;
    }
    case ProviderKind::Gitlab: {
      const auto client = service.gitlab_client(connection.origin, local.token);
      VNT_TRY(auto notes,
              client.merge_request_notes(mapping::repository_full_name(remote), number));
      for (const auto& element : notes) comments.push_back(pa::gitlab_note_from_json(element, number));
      break;
    }
    default:
      return invalid_request_error("review comments currently support GitHub and GitLab");
  }
  // Needed because the GitHub comments were appended one kind after the other; sorting merges them
  // into a single sequence.
  sort_review_comments(comments);
  return comments;
}

// Builds one item from the list entry, the merge request's detail and the pipelines of its head
// commit. Shortfalls are recorded in `details_partial` and do not fail the call.
std::pair<std::size_t, pa::PullRequest> gitlab_enrich_merge_request(
    const pa::GitLabClient& client, std::string_view project, std::string_view repository_id,
    bool has_more, std::size_t index, const json::Value& entry) {
  bool partial = false;
  const json::Value* iid = entry.find("iid");
  // GitLab addresses a merge request within its project by `iid`, not by its global `id`.
  const uint64_t number =
      iid && iid->kind() == json::Value::Kind::Unsigned ? iid->as_unsigned() : 0;
  const json::Value detail =
      pa::json_or_fallback(client.merge_request(project, number), partial, entry);
  std::vector<pa::CheckRun> checks;
  const json::Value* sha = detail.find("sha");
  // Without a commit hash there is nothing to look up: the checks stay empty and the item is not
  // marked partial for it. A failed pipeline read also leaves them empty but does mark it.
  if (sha && sha->is_string() && !sha->as_string().empty()) {
    auto pipelines = client.pipelines_for_commit(project, sha->as_string());
    if (pipelines) {
      for (const auto& pipeline : *pipelines) checks.push_back(pa::gitlab_pipeline_from_json(pipeline));
    } else {
      partial = true;
    }
  }
  const json::Value* description = detail.find("description");
  // Stays unset when the description is null or absent, which keeps that case apart from an empty
  // text.
  std::optional<std::string> body;
  if (description && description->is_string()) body = description->as_string();
  pa::PullRequest item = pa::gitlab_pull_request_from_json(repository_id, detail, std::move(checks), body);
  // A list with more entries than were read marks each of its items partial, even one whose own
  // details were read in full.
  item.details_partial = partial || has_more;
  return {index, std::move(item)};
}

}  // namespace vnt::core::providers
