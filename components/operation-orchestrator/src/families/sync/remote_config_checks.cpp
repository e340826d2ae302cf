// The remote-configuration group of postconditions, which reads only local configuration.
#include "families/sync/sync.h"
#include "vantorel/operation-orchestrator/gitops.h"

namespace vnt::orchestrator::exec::checks {

// Records, for an operation on the remote settings, one postcondition read back from the
// repository's configuration. Each arm of the switch adds exactly one check through run.add, and
// the default arm serves the prune, whose remote must still be there.
void check_remote_config(CheckRun& run) {
  const std::string name = run.raw_or_empty("name");
  switch (run.operation.type) {
    case OperationType::RemoteAdd:
      run.add("Remote \"" + name + "\" is configured", read_true(gitops::remote_exists(run.ctx, name)));
      return;
    case OperationType::RemoteRename: {
      const std::string old_name = run.raw_or_empty("oldName");
      const std::string new_name = run.raw_or_empty("newName");
      // Both halves must hold: unless the old name is proven absent, the new one is not even
      // looked up and the check fails.
      run.add("Remote \"" + old_name + "\" was renamed to \"" + new_name + "\"",
              remote_proven_absent(run.ctx, old_name) &&
                  read_true(gitops::remote_exists(run.ctx, new_name)));
      return;
    }
    case OperationType::RemoteSetUrl: {
      const bool push = run.flag("push");
      const std::optional<std::string> url = run.trimmed("url");
      // A missing url parameter fails the check without reading the configuration. The text says
      // only "the reviewed value", which keeps the URL itself out of the check's wording.
      run.add("Remote \"" + name + "\" " + (push ? "push" : "fetch") +
                  " URL matches the reviewed value",
              url && read_value(gitops::remote_url(run.ctx, name, push)) == *url);
      return;
    }
    case OperationType::RemoteRemove:
      run.add("Remote \"" + name + "\" is no longer configured",
              remote_proven_absent(run.ctx, name));
      return;
    default:
      run.add("Remote \"" + name + "\" remains configured after pruning",
              read_true(gitops::remote_exists(run.ctx, name)));
      return;
  }
}

}  // namespace vnt::orchestrator::exec::checks
