// Fuzz target of the remote URL mapping: no input may crash it, and every result has a
// host, a namespace and a name that give back its full name, with a provider only for a
// host of a public service.
// Built only into the fuzz program (VNT_FUZZ_TARGET), not into the test program.
#if defined(VNT_FUZZ_TARGET)
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "vantorel/provider-adapters/provider-adapters.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  namespace mapping = vnt::provider_adapters::mapping;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const auto parsed = mapping::parse_remote_url(input);
  if (!parsed) return 0;
  if (parsed->host.empty() || parsed->namespace_.empty() || parsed->name.empty()) std::abort();
  if (parsed->name.find('/') != std::string_view::npos) std::abort();
  if (mapping::repository_full_name(*parsed) != parsed->namespace_ + "/" + parsed->name)
    std::abort();
  if (parsed->provider != mapping::provider_kind_for_public_host(parsed->host)) std::abort();
  return 0;
}
#endif
