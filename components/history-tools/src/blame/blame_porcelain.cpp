// Reading `git blame --porcelain`: a commit's details come with its first group only, so they
// are remembered by id for the groups that name it again.
#include <string>
#include <unordered_map>

#include "tokens.h"
#include "vantorel/base/decimal.h"
#include "vantorel/base/text.h"
#include "vantorel/git-domain/git-domain.h"
#include "vantorel/git-native-adapter/git-native-adapter.h"
#include "vantorel/history-tools/history-tools.h"

namespace vnt::history_tools {
namespace {

// Turns Git's porcelain text into one BlameLine for each content line, in a single pass. A header
// line selects the current commit id, the detail lines below it fill that id's map entry, and a
// content line joins the two into a result. The order of the input therefore matters: a detail or
// content line belongs to the last header seen.
struct CommitDetails {
  std::string author;
  std::string author_time;
  std::string summary;
};

// "<id> <original line> <final line> [<group size>]", the id perhaps after one "^".
bool is_header(const std::vector<std::string_view>& tokens) {
  std::string_view id = tokens.front();
  if (id.starts_with('^')) id.remove_prefix(1);
  if (id.size() < 7 || id.size() > 64 || !text::is_hex(id)) return false;
  for (std::size_t i = 1; i < tokens.size() && i <= 2; ++i)
    if (!text::parse_unsigned<uint64_t>(tokens[i])) return false;
  return true;
}

// Git blame gives lines not yet committed an id of zeros alone. An empty id passes as well, since
// the loop finds nothing to reject.
bool is_uncommitted(std::string_view id) {
  for (const char c : id)
    if (c != '0' && c != '^') return false;
  return true;
}

std::string author_time_text(const std::string& raw) {
  // A time that does not parse as unsigned, such as a negative one from before 1970, is passed on
  // as it stands.
  const std::optional<uint64_t> secs = text::parse_unsigned<uint64_t>(raw);
  return secs ? unix_secs_to_utc_text(*secs) : raw;
}

}  // namespace

std::vector<BlameLine> parse_blame_porcelain(std::string_view output) {
  std::vector<BlameLine> lines;
  std::unordered_map<std::string, CommitDetails> details;
  std::string current;
  std::size_t start = 0;
  while (start <= output.size()) {
    const std::size_t end = output.find('\n', start);
    const std::string_view raw =
        output.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    // Without a last LF, start ends one past the size and stops the loop: for "a\nb", of size 3,
    // it goes 0, 2, 4.
    start = end == std::string_view::npos ? output.size() + 1 : end + 1;
    if (raw.empty() && end == std::string_view::npos) break;  // nothing after the last LF
    const std::string line = git::lossy_utf8_string(raw);

    // Content must be tested first, by its leading TAB: file text such as "author x" would
    // otherwise be read as a commit's detail.
    if (!line.empty() && line.front() == '\t') {
      const CommitDetails& known = details[current];
      BlameLine blamed;
      blamed.line_no = lines.size() + 1;
      blamed.oid = current;
      // The caret stays in oid but not in short_oid: "^1234567ab" gives "1234567".
      const std::size_t first = current.find_first_not_of('^');
      if (first != std::string::npos) blamed.short_oid = current.substr(first, 7);
      blamed.author = known.author;
      blamed.author_time = author_time_text(known.author_time);
      blamed.summary = known.summary;
      blamed.content = line.substr(1);
      blamed.uncommitted = is_uncommitted(current);
      lines.push_back(std::move(blamed));
      continue;
    }
    const std::vector<std::string_view> tokens = detail::split_at_whitespace(line);
    if (tokens.empty()) continue;
    if (is_header(tokens)) {
      current = std::string(tokens.front());
      continue;
    }
    const std::string_view text = line;
    if (text.starts_with("author ")) {
      details[current].author = text.substr(7);
    } else if (text.starts_with("author-time ")) {
      details[current].author_time = text.substr(12);
    } else if (text.starts_with("summary ")) {
      details[current].summary = text.substr(8);
    }
  }
  return lines;
}

}  // namespace vnt::history_tools
