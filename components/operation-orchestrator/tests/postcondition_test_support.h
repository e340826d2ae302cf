// Helpers of the postcondition tests: a validation record written inline, shown in failures
// as its text and verdict, and the real git run in a fixture repository.
#pragma once

#include <ostream>
#include <string>
#include <string_view>

#include "vantorel/git-native-adapter/git-native-adapter.h"
#include "vantorel/operation-journal/operation-journal.h"
#include "vantorel/testing/testing.h"

namespace vnt {

inline void PrintTo(const ValidationResult& result, std::ostream* out) {
  *out << "{\"" << result.description << "\", " << (result.passed ? "passed" : "failed") << "}";
}

namespace orchestrator::testing {

inline ValidationResult record(std::string_view text, bool passed) {
  return {std::string(text), passed};
}

inline git::GitContext context(const vnt::testing::GitRepo& repo) {
  return {"git", repo.root(), false};
}

}  // namespace orchestrator::testing
}  // namespace vnt
