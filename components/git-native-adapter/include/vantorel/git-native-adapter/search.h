// Reads of whole-history tools: the paged commit listing a search index is built from, the
// number of commits every ref reaches, and the porcelain blame of one file.
//
// Each query runs exactly one Git command and answers with what Git printed; a run that
// could not complete (start, time-out, signal, output over the cap) and a non-zero exit are
// the errors they are (VNT-GIT-RUNTIME-0003, -0004 or -0005), never an empty answer.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "vantorel/git-domain/git-domain.h"
#include "vantorel/git-native-adapter/context.h"

namespace vnt::git::ops {

// One page of `log --all --name-only` over every ref, newest first in Git's default order:
// each commit is the byte 0x1E, `record_marker`, then %H, %an, %ae, %aI, %s and %b separated
// by 0x1F, a blank line and its changed file names. `skip` adds "--skip=<n>". A marker
// holding '%' or a control character is refused (VNT-OPERATION-0002): it goes into the format.
// Answers standard output as Git wrote it.
Result<std::string> commit_index_page(const GitContext& ctx, std::string_view record_marker,
                                      uint32_t count, std::optional<uint64_t> skip);

// How many commits every ref reaches (`rev-list --count --all`); 0 in a repository without
// commits. An answer that is not a decimal count is VNT-GIT-RUNTIME-0003.
Result<uint64_t> count_all_commits(const GitContext& ctx);

struct BlameRequest {
  std::string path;                                    // normalised, repository-relative
  std::optional<std::pair<uint64_t, uint64_t>> lines;  // "-L start,end"
  std::optional<std::string> commit;                   // a full commit id, never a name
  bool ignore_revs_file = false;  // "--ignore-revs-file .git-blame-ignore-revs"
};

// `blame --porcelain` of one file, its standard output as Git wrote it. A commit that is not
// a full object id is refused (VNT-OPERATION-0002) before Git runs. A path Git does not know,
// a range past the end of the file and every other refusal of Git's is VNT-GIT-RUNTIME-0003
// with Git's own explanation.
Result<std::string> blame_porcelain(const GitContext& ctx, const BlameRequest& request);

}  // namespace vnt::git::ops
