// Fuzz target of what the provider client reads from an answer's headers: a Link value and
// a Location resolved against the URL that answered. No input may crash them, a next link
// never holds its angle brackets, and a resolved Location keeps the base's scheme unless it
// names its own.
// Built only into the fuzz program (VNT_FUZZ_TARGET), not into the test program.
#if defined(VNT_FUZZ_TARGET)
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "http/response_headers.h"
#include "http/url_reference.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  using namespace vnt::provider_adapters;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  if (const auto next = parse_next_link(input); next && next->find('>') != std::string::npos)
    std::abort();
  (void)parse_retry_after(input);
  (void)rate_limit_exhausted(input);
  const std::string target = resolve_reference("https://git.example/api/v4/projects?x", input);
  if (input.find(':') == std::string_view::npos && !target.starts_with("https:")) std::abort();
  return 0;
}
#endif
