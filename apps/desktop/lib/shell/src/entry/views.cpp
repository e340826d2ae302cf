/*
 * Binds the repository view commands to core methods, each row listing the argument readers in the
 * order they run. Most rows pass the arguments on in that same order through command; where the
 * method's parameters are ordered differently, command_in adds a CallOrder. The reading order
 * decides which bad argument is reported first, so changing it changes what the page sees.
 */
#include "views.h"

#include <cstdint>
#include <string>

#include "binder.h"
#include "vantorel/app-core/diagnostics_json.h"
#include "vantorel/app-core/provisioning_commands.h"
#include "vantorel/app-core/repositories.h"
#include "vantorel/git-domain/policy_json.h"
#include "vantorel/git-domain/records_json.h"
#include "vantorel/git-native-adapter/conflict_json.h"
#include "vantorel/git-native-adapter/diff_json.h"
#include "vantorel/git-native-adapter/lfs_json.h"
#include "vantorel/git-native-adapter/log_json.h"
#include "vantorel/git-native-adapter/status_json.h"

namespace vnt::shell::entry {

using core::AppCore;
using Options = Optional<DiffDisplayOptions, "displayOptions">;

constinit const EntryPoint repository_open =
    command<&AppCore::repositories, &core::Repositories::repository_open, Text<"repoId">>;
constinit const EntryPoint repository_status =
    command<&AppCore::repositories, &core::Repositories::repository_status, Text<"repoId">>;
constinit const EntryPoint repository_refs =
    command<&AppCore::repositories, &core::Repositories::repository_refs, Text<"repoId">>;
constinit const EntryPoint submodule_list =
    command<&AppCore::repositories, &core::Repositories::submodule_list, Text<"repoId">>;
constinit const EntryPoint lfs_status =
    command<&AppCore::repositories, &core::Repositories::lfs_status, Text<"repoId">>;
// The fetch is bound to Provisioning, unlike the other rows here, which call Repositories.
constinit const EntryPoint repository_fetch =
    command<&AppCore::provisioning, &core::Provisioning::repository_fetch, Text<"repoId">>;
// "staged" must be sent, while "displayOptions" may be absent or null, in which case the method
// receives no options.
constinit const EntryPoint repository_diff =
    command<&AppCore::repositories, &core::Repositories::repository_diff, Text<"repoId">,
            Text<"fileId">, Arg<bool, "staged">, Options>;
// A repository path is bytes and may arrive as "rawPath" or "path" (see read_path_argument), so it
// has its own reader in place of a Text with a single key.
constinit const EntryPoint repository_conflict_file =
    command<&AppCore::repositories, &core::Repositories::repository_conflict_file, Text<"repoId">,
            RepoPath>;
constinit const EntryPoint repository_log =
    command<&AppCore::repositories, &core::Repositories::repository_log, Text<"repoId">,
            Arg<std::uint64_t, "offset">, Arg<std::uint32_t, "limit">>;
// There is no offset as in the log row, so a page sees further entries only by asking for a larger
// limit.
constinit const EntryPoint repository_reflog =
    command<&AppCore::repositories, &core::Repositories::repository_reflog, Text<"repoId">,
            Arg<std::uint32_t, "limit">>;
// Readers 0, 1 and 2 are the repository, the path and the limit. The order 0, 2, 1 calls the
// method with the repository, the limit and then the path.
constinit const EntryPoint repository_file_history =
    command_in<CallOrder<0, 2, 1>, &AppCore::repositories,
               &core::Repositories::repository_file_history, Text<"repoId">, RepoPath,
               Arg<std::uint32_t, "limit">>;
constinit const EntryPoint repository_show =
    command<&AppCore::repositories, &core::Repositories::repository_show, Text<"repoId">,
            Text<"oid">>;
// The commit id is read before the path but passed after it: 0, 2, 1, 3 gives repository, path,
// commit id, options.
constinit const EntryPoint repository_commit_file_diff =
    command_in<CallOrder<0, 2, 1, 3>, &AppCore::repositories,
               &core::Repositories::repository_commit_file_diff, Text<"repoId">, Text<"oid">,
               RepoPath, Options>;
constinit const EntryPoint watch_set =
    command<&AppCore::repositories, &core::Repositories::watch_set, Text<"repoId">,
            Arg<bool, "enabled">>;
constinit const EntryPoint repository_compare =
    command<&AppCore::repositories, &core::Repositories::repository_compare, Text<"repoId">,
            Text<"baseRef">, Text<"headRef">>;
// Read as repository, base, head, path, options; the order 0, 3, 4, 1, 2 calls the method with
// repository, path, options, base, head. Base and head are both texts, so a slip in these numbers
// could compile and reverse the comparison.
constinit const EntryPoint repository_compare_diff =
    command_in<CallOrder<0, 3, 4, 1, 2>, &AppCore::repositories,
               &core::Repositories::repository_compare_diff, Text<"repoId">, Text<"baseRef">,
               Text<"headRef">, RepoPath, Options>;
constinit const EntryPoint repository_test_remote =
    command<&AppCore::repositories, &core::Repositories::repository_test_remote, Text<"repoId">,
            Text<"remote">>;

}  // namespace vnt::shell::entry
