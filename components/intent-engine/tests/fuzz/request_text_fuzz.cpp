// Fuzz target of request texts: no text may crash tokenizing, matching or resolution; tokens
// are non-empty, well-formed UTF-8 without spaces, ASCII punctuation other than '-' or ASCII
// capitals; a match scores at least the threshold; the values read from the text are in range.
// Built only into the fuzz program (VNT_FUZZ_TARGET), not into the test program.
#if defined(VNT_FUZZ_TARGET)
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "resolution/rules.h"
#include "vantorel/base/text.h"
#include "vantorel/intent-engine/intent-engine.h"

namespace {

class AnsweringPlanner : public vnt::intent::IntentPlanner {
 public:
  vnt::Result<vnt::OperationPreview> plan(const vnt::git::GitContext&, vnt::OperationType type,
                                          const vnt::orchestrator::ParameterMap&) override {
    vnt::OperationPreview preview;
    preview.operation_type = type;
    return preview;
  }
};

bool is_token_byte(unsigned char c) {
  if (c >= 0x80) return true;
  if (c == '-') return true;
  return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  using namespace vnt::intent;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const auto tokens = tokenize(input);
  for (const std::string& token : tokens) {
    if (token.empty() || !vnt::text::is_valid_utf8(token)) std::abort();
    for (unsigned char c : token)
      if (!is_token_byte(c)) std::abort();
  }
  if (const IntentDefinition* match = match_intent(input))
    if (intent_score(tokens, *match) < kMatchThreshold) std::abort();
  if (auto count = find_commit_count(input); count && (*count < 1 || *count > 50)) std::abort();
  if (auto id = find_commit_id(input); id && (id->size() < 7 || id->size() > 40)) std::abort();

  AnsweringPlanner planner;
  IntentContext context;
  auto resolution = resolve_intent({"git", "/nonexistent", false}, input, context, planner);
  // An intent whose plan needs Git's answer (the commits a combine squashes) fails for a
  // folder that is no repository: that failure is the right answer, not a crash.
  if (!resolution) return 0;
  if (resolution->has_value() && (*resolution)->missing_parameters.size() > 1) std::abort();
  return 0;
}
#endif
