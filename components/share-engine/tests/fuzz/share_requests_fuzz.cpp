// Fuzz target of the readers of the page's share requests: any parsed request reads to the
// same record, or fails alike, from its value as from its canonical text (keys once, in byte
// order, as the value walks them), a request that reads writes a body
// that parses again and carries its request id, and an invitation's failure never quotes a
// string it found.
// Built only into the fuzz program (VNT_FUZZ_TARGET), not into the test program.
#if defined(VNT_FUZZ_TARGET)
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "vantorel/json/json.h"
#include "vantorel/share-engine/share-engine.h"
#include "vantorel/share-engine/share_json.h"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

template <class T>
void reads_alike_and_writes(const std::string& canonical, const vnt::json::Value& value) {
  auto from_value = vnt::share::read_share_request<T>(value);
  auto from_text = vnt::json::from_json<T>(canonical);
  // Failures may be worded apart (the text reader names trailing elements as trailing
  // characters); what reads must read the same.
  check(from_value.has_value() == from_text.has_value());
  if (!from_value) return;
  check(*from_value == *from_text);
  if constexpr (requires { vnt::share::request_body(*from_value); }) {
    const vnt::json::Value body = vnt::share::request_body(*from_value);
    const vnt::json::Value* id = body.find("requestId");
    check(id && id->is_string() && id->as_string() == from_value->request_id);
    check(vnt::json::parse(body.dump()).has_value());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto value = vnt::json::parse(text);
  if (!value) return 0;
  using namespace vnt::share;
  const std::string canonical = value->dump();
  reads_alike_and_writes<ShareCreateRequest>(canonical, *value);
  reads_alike_and_writes<ShareSettingsUpdate>(canonical, *value);
  reads_alike_and_writes<ShareRulesUpdate>(canonical, *value);
  reads_alike_and_writes<ShareGrantAdd>(canonical, *value);
  reads_alike_and_writes<ShareGrantUpdate>(canonical, *value);
  reads_alike_and_writes<ShareDeleteRequest>(canonical, *value);
  reads_alike_and_writes<ShareBranchAddRequest>(canonical, *value);
  reads_alike_and_writes<ShareTreeRequest>(canonical, *value);
  reads_alike_and_writes<ShareManifestRequest>(canonical, *value);
  auto accept = read_share_request<ShareInvitationAcceptRequest>(*value);
  if (!accept) {
    const std::string& message = accept.error().message;
    for (std::size_t at = message.find("string \""); at != std::string::npos;
         at = message.find("string \"", at + 1))
      check(message.compare(at, 19, "string \"<redacted>\"") == 0);
    check(message.find("variant `") == std::string::npos ||
          message.find("variant `<redacted>`") != std::string::npos);
  }
  return 0;
}

#endif  // VNT_FUZZ_TARGET
