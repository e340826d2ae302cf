// Fuzz target of the sharing service's readers: any parsed answer reads the same whether the
// value is lent or handed over (same record, or same message), and a minted token's failure
// never quotes a string it found.
// Built only into the fuzz program (VNT_FUZZ_TARGET), not into the test program.
#if defined(VNT_FUZZ_TARGET)
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "vantorel/json/json.h"
#include "vantorel/share-engine/share-engine.h"
#include "vantorel/share-engine/wire_json.h"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

template <class T>
void same_both_ways(const vnt::json::Value& value) {
  auto lent = vnt::json::from_value<T>(value);
  auto handed = T::deserialize_json_value(vnt::json::Value(value));
  check(lent.has_value() == handed.has_value());
  if (lent)
    check(*lent == *handed);
  else
    check(lent.error().message == handed.error().message);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto value = vnt::json::parse(text);
  if (!value) return 0;
  using namespace vnt::share;
  same_both_ways<ShareDetail>(*value);
  same_both_ways<Share>(*value);
  same_both_ways<ReceivedShare>(*value);
  same_both_ways<ShareOrganizationDetail>(*value);
  same_both_ways<ShareMutationPreview>(*value);
  same_both_ways<ShareAuditPage>(*value);
  auto minted = ShareAccessTokenMinted::deserialize_json_value(*value);
  if (!minted) {
    const std::string& message = minted.error().message;
    for (std::size_t at = message.find("string \""); at != std::string::npos;
         at = message.find("string \"", at + 1))
      check(message.compare(at, 19, "string \"<redacted>\"") == 0);
  }
  return 0;
}

#endif  // VNT_FUZZ_TARGET
