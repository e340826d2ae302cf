// The references a pull or merge request makes in its text: the issues it names ("#12",
// tracker keys such as "PROJ-7") and the pull requests it waits for ("depends on #3").
// Character classes are ASCII only; neither scanner can fail.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vnt::provider_adapters {

// "#" and digits, or 2 to 10 capitals, "-" and digits standing alone; each once, in order of
// first appearance.
std::vector<std::string> linked_issue_keys(std::string_view text);

// The numbers after each "depends on" (any letter case; spaces, '#' and ':' skipped before
// the digits); each once, in order of first appearance; numbers beyond 64 bits are ignored.
std::vector<uint64_t> depends_on_pr_numbers(std::string_view text);

// Appends `text` unless an equal text (byte for byte) is already in `list`.
void push_unique(std::vector<std::string>& list, std::string_view text);

}  // namespace vnt::provider_adapters
