/*
 * Turns a JSON array into a list of settings patches or commit groups through the generic vector
 * reader, adding no checks of its own.
 */
#include "vantorel/requests/records.h"

namespace vnt::requests {

Expected<std::vector<SettingsWritePatch>, json::ReadError> settings_write_patch_list_from_value(
    const json::Value& value) {
  return json::from_value<std::vector<SettingsWritePatch>>(value);
}

Expected<std::vector<CommitGroupProposal>, json::ReadError> commit_group_proposal_list_from_value(
    const json::Value& value) {
  return json::from_value<std::vector<CommitGroupProposal>>(value);
}

}  // namespace vnt::requests
