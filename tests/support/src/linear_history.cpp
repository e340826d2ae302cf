/*
 * Builds a whole chain of commits as one git fast-import stream, which needs one Git process
 * however many commits are asked for.
 */
#include "vantorel/testing/linear_history.h"

#include <gtest/gtest.h>

#include "vantorel/testing/testing.h"

namespace vnt::testing {
namespace {

// The count is in bytes and excludes the final newline: "Change 7" becomes "data 8", then the
// text.
std::string data_block(const std::string& payload) {
  return "data " + std::to_string(payload.size()) + "\n" + payload + "\n";
}

}  // namespace

void import_linear_history(const std::filesystem::path& repository, int count,
                           const std::string& ref, int first, const std::string& parent) {
  std::string stream;
  stream.reserve(static_cast<std::size_t>(count) * 160);
  for (int i = first; i < first + count; ++i) {
    stream += "commit " + ref + "\nmark :" + std::to_string(i) + "\n";
    stream += "committer Imported <imported@example.com> " + std::to_string(1700000000 + i * 60) +
              " +0000\n";
    stream += data_block("Change " + std::to_string(i));
    // Only the first commit names a parent; later ones follow the tip that ref reached earlier in
    // the stream.
    if (i == first && !parent.empty()) stream += "from " + parent + "\n";
    stream += "M 100644 inline counter.txt\n" + data_block(std::to_string(i));
  }
  const auto imported = run_process({"git", "fast-import", "--quiet"}, repository, {}, stream);
  ASSERT_EQ(imported.exit_code, 0) << imported.err;
}

}  // namespace vnt::testing
