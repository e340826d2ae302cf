// Fuzz target of the request readers: the input is parsed as a call's body and its
// "request" is read as the record the first byte picks. No read may crash, every failure is
// framed as an argument error, and a record that reads must read again the same from its
// own written form where it has one.
// Built only into the fuzz program (VNT_FUZZ_TARGET), not into the test program.
#if defined(VNT_FUZZ_TARGET)
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "vantorel/requests/requests.h"
#include "vantorel/git-domain/policy_json.h"
#include "vantorel/operation-journal/operation_model_json.h"

namespace {

using namespace vnt;
using namespace vnt::requests;

template <class T>
void read_request(const json::Value& body) {
  auto read = from_command_arg<T>(CommandCall{"fuzz", &body}, "request");
  if (!read) {
    if (read.error().text.rfind("invalid args `request` for command `fuzz`: ", 0) != 0)
      std::abort();
    return;
  }
  auto again = json::from_json<T>(json::to_json(*read));
  if (!again || !(*again == *read)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  auto body = json::parse(std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1));
  if (!body) return 0;
  switch (data[0] % 8) {
    case 0: read_request<CommitRequest>(*body); break;
    case 1: read_request<GitAuthorIdentityUpdate>(*body); break;
    case 2: read_request<DiffDisplayOptions>(*body); break;
    case 3: read_request<git::ConflictResolutionRequest>(*body); break;
    case 4: read_request<PlanOperationRequest>(*body); break;
    case 5: read_request<RestoreRequest>(*body); break;
    case 6: read_request<std::vector<SettingsWritePatch>>(*body); break;
    default: read_request<std::vector<CommitGroupProposal>>(*body); break;
  }
  return 0;
}
#endif
