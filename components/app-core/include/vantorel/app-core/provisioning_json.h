// The JSON forms of the provisioning requests (read from the page) and of the progress event
// with its found repositories (written to it). The event's "error" member needs a writer of
// VntError, which the shell supplies where the event is written.
#pragma once

#include <string_view>
#include <tuple>

#include "vantorel/app-core/provisioning.h"
#include "vantorel/git-domain/records_json.h"
#include "vantorel/json/json.h"

template <>
struct vnt::json::Enum<vnt::core::ProvisioningKind> {
  static constexpr std::string_view texts[] = {"clone", "discover"};
};

template <>
struct vnt::json::Enum<vnt::core::ProvisioningState> {
  static constexpr std::string_view texts[] = {"running", "succeeded", "failed", "cancelled"};
};

// Every field after the required ones has a default, so the array form may stop early.
template <>
struct vnt::json::Record<vnt::core::CloneJobRequest> {
  using T = vnt::core::CloneJobRequest;
  static constexpr std::string_view name = "CloneJobRequest";
  static constexpr auto fields = std::tuple{
      json::required("url", &T::url),
      json::required("parentDirectory", &T::parent_directory),
      json::defaulted("directoryName", &T::directory_name),
      json::defaulted("depth", &T::depth),
      json::defaulted("partial", &T::partial),
      json::defaulted("sparse", &T::sparse),
      json::defaulted("submodules", &T::submodules),
      json::defaulted("sparsePaths", &T::sparse_paths),
      json::defaulted("lfs", &T::lfs)};
};

// "initialBranch" is "main" only when absent: null is refused, "" is kept.
template <>
struct vnt::json::Record<vnt::core::CreateJobRequest> {
  using T = vnt::core::CreateJobRequest;
  static constexpr std::string_view name = "CreateJobRequest";
  static constexpr auto fields = std::tuple{
      json::required("parentDirectory", &T::parent_directory),
      json::required("name", &T::name),
      json::defaulted("initialBranch", &T::initial_branch),
      json::defaulted("initialCommit", &T::initial_commit),
      json::defaulted("readme", &T::readme),
      json::defaulted("gitignore", &T::gitignore),
      json::defaulted("license", &T::license),
      json::defaulted("copyrightHolder", &T::copyright_holder)};
};

template <>
struct vnt::json::Record<vnt::core::DiscoverJobRequest> {
  using T = vnt::core::DiscoverJobRequest;
  static constexpr std::string_view name = "DiscoverJobRequest";
  static constexpr auto fields =
      std::tuple{json::required("root", &T::root), json::defaulted("maxDepth", &T::max_depth),
                 json::defaulted("maxResults", &T::max_results)};
};

// The import candidate of a discovery: every key always written.
template <>
struct vnt::json::Record<vnt::core::DiscoveredRepository> {
  using T = vnt::core::DiscoveredRepository;
  static constexpr std::string_view name = "DiscoveredRepository";
  static constexpr auto fields =
      std::tuple{json::required("path", &T::path), json::required("name", &T::name),
                 json::required("isBare", &T::is_bare),
                 json::required("alreadyAdded", &T::already_added)};
};

template <>
struct vnt::json::Record<vnt::core::ProvisioningProgress> {
  using T = vnt::core::ProvisioningProgress;
  static constexpr std::string_view name = "ProvisioningProgress";
  static constexpr auto fields = std::tuple{
      json::required("jobId", &T::job_id),
      json::required("kind", &T::kind),
      json::required("state", &T::state),
      json::optional("phase", &T::phase),
      json::optional("percent", &T::percent),
      json::optional("message", &T::message),
      json::optional("found", &T::found),
      json::optional("error", &T::error),
      json::optional("repository", &T::repository)};
};
