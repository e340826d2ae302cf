// Fuzz target of the readers of provider answers: any body is parsed as an answer, and every
// GitHub and GitLab reader runs over it and over its elements without crashing; the records
// they build write and read back equal, and the reference scanners over the raw text give
// each key and number once, every key a piece of the text.
// Built only into the fuzz program (VNT_FUZZ_TARGET), not into the test program.
#if defined(VNT_FUZZ_TARGET)
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "vantorel/provider-adapters/provider-adapters.h"

namespace pa = vnt::provider_adapters;

namespace {

void read_everything(const vnt::json::Value& value, std::vector<pa::PullRequest>& out) {
  out.push_back(pa::github_pull_request_from_json("r", value, {value}, pa::collect_github_check_runs({value}),
                                                  std::nullopt));
  out.push_back(pa::gitlab_pull_request_from_json("r", value, {pa::gitlab_pipeline_from_json(value)},
                                                  std::nullopt));
  (void)pa::github_repository_from_json(value);
  (void)pa::gitlab_repository_from_json(value);
  (void)pa::github_review_comment_from_json(value, 1);
  (void)pa::gitlab_note_from_json(value, 1);
  (void)pa::github_status_from_json(value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);

  const auto keys = pa::linked_issue_keys(input);
  if (std::set<std::string>(keys.begin(), keys.end()).size() != keys.size()) std::abort();
  for (const auto& key : keys)
    if (input.find(key) == std::string_view::npos) std::abort();
  const auto numbers = pa::depends_on_pr_numbers(input);
  if (std::set<uint64_t>(numbers.begin(), numbers.end()).size() != numbers.size()) std::abort();

  const auto parsed = pa::parse_provider_json(input);
  if (!parsed) return 0;
  std::vector<pa::PullRequest> records;
  read_everything(*parsed, records);
  if (parsed->is_array())
    for (const auto& element : parsed->as_array()) read_everything(element, records);
  const std::string written = pa::pull_requests_to_json(records);
  const auto again = pa::pull_requests_from_json(written);
  if (!again || *again != records) std::abort();
  return 0;
}
#endif
