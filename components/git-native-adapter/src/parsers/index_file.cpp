// The index file's own format, read without Git: a header ("DIRC", version, entry count), the
// entries in path order, then extensions up to the closing checksum. Version 4 writes each
// path as the previous one cut by a number of bytes, plus a new ending.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "vantorel/git-native-adapter/index_listing.h"

namespace vnt::git {
namespace {

constexpr std::size_t kStatBytes = 40;  // ctime, mtime, dev, ino, mode, uid, gid, size
constexpr std::uint16_t kAssumeValid = 0x8000;
constexpr std::uint16_t kExtended = 0x4000;
constexpr std::uint16_t kStageMask = 0x3000;
constexpr std::uint16_t kNameMask = 0x0fff;
constexpr std::uint16_t kSkipWorktree = 0x4000;
constexpr std::uint16_t kIntentToAdd = 0x2000;
constexpr std::uint16_t kKnownExtendedFlags = kSkipWorktree | kIntentToAdd;

class Reader {
 public:
  explicit Reader(std::string_view bytes) : bytes_(bytes) {}
  std::size_t left() const { return bytes_.size() - at_; }
  std::size_t at() const { return at_; }
  bool skip(std::size_t n) {
    if (left() < n) return false;
    at_ += n;
    return true;
  }
  std::optional<std::uint32_t> be32() {
    if (left() < 4) return std::nullopt;
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i) value = value << 8 | static_cast<unsigned char>(bytes_[at_++]);
    return value;
  }
  std::optional<std::uint16_t> be16() {
    if (left() < 2) return std::nullopt;
    const auto high = static_cast<unsigned char>(bytes_[at_]);
    const auto low = static_cast<unsigned char>(bytes_[at_ + 1]);
    at_ += 2;
    return static_cast<std::uint16_t>(high << 8 | low);
  }
  std::optional<std::string_view> take(std::size_t n) {
    if (left() < n) return std::nullopt;
    const std::string_view out = bytes_.substr(at_, n);
    at_ += n;
    return out;
  }
  // Up to the next NUL, which is consumed.
  std::optional<std::string_view> until_nul() {
    const std::size_t end = bytes_.find('\0', at_);
    if (end == std::string_view::npos) return std::nullopt;
    const std::string_view out = bytes_.substr(at_, end - at_);
    at_ = end + 1;
    return out;
  }
  // Git's offset varint: seven bits a byte, high bit set on all but the last, plus one per
  // continuation.
  std::optional<std::uint64_t> varint() {
    if (left() < 1) return std::nullopt;
    auto c = static_cast<unsigned char>(bytes_[at_++]);
    std::uint64_t value = c & 127;
    while (c & 128) {
      if (left() < 1 || value >= (std::uint64_t{1} << 56)) return std::nullopt;
      c = static_cast<unsigned char>(bytes_[at_++]);
      value = ((value + 1) << 7) | (c & 127);
    }
    return value;
  }

 private:
  std::string_view bytes_;
  std::size_t at_ = 0;
};

std::string octal_mode(std::uint32_t mode) {
  switch (mode) {
    case 0100644: return "100644";
    case 0100755: return "100755";
    case 0120000: return "120000";
    case 0160000: return "160000";
    default: break;
  }
  char text[16];
  std::snprintf(text, sizeof text, "%06o", mode);
  return text;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The whole file read with object ids of `id_bytes` bytes; none when the bytes do not hold
// together that way.
std::optional<ParsedIndex> parse_with_id_size(std::string_view bytes, std::size_t id_bytes) {
  Reader in(bytes);
  if (in.take(4) != std::optional<std::string_view>("DIRC")) return std::nullopt;
  const auto version = in.be32();
  const auto count = in.be32();
  if (!version || !count || *version < 2 || *version > 4) return std::nullopt;
  // Every entry takes at least its fixed part: a count past that is a cut or foreign file.
  if (*count > in.left() / (kStatBytes + id_bytes + 2)) return std::nullopt;
  ParsedIndex parsed;
  parsed.id_size = id_bytes;
  parsed.entries.reserve(*count);
  std::string previous_path;
  for (std::uint32_t n = 0; n < *count; ++n) {
    const std::size_t start = in.at();
    if (!in.skip(24)) return std::nullopt;  // ctime, mtime, dev, ino
    const auto mode = in.be32();
    if (!mode || !in.skip(12)) return std::nullopt;  // uid, gid, size
    const auto id = in.take(id_bytes);
    const auto flags = in.be16();
    if (!id || !flags) return std::nullopt;
    std::uint16_t extended = 0;
    if (*flags & kExtended) {
      if (*version < 3) return std::nullopt;
      const auto more = in.be16();
      if (!more || (*more & ~kKnownExtendedFlags) != 0) return std::nullopt;
      extended = *more;
    }
    std::string path;
    if (*version == 4) {
      const auto cut = in.varint();
      if (!cut || *cut > previous_path.size()) return std::nullopt;
      const auto ending = in.until_nul();
      if (!ending) return std::nullopt;
      path.reserve(previous_path.size() - *cut + ending->size());
      path.append(previous_path, 0, previous_path.size() - *cut);
      path += *ending;
      previous_path = path;
    } else {
      const auto name = in.until_nul();
      if (!name) return std::nullopt;
      path = std::string(*name);
      // NUL padding to a multiple of eight, one byte at least (the terminator read above).
      const std::size_t used = in.at() - start;
      const std::size_t padded = (used + 7) & ~std::size_t{7};
      const auto padding = in.take(padded - used);
      if (!padding || padding->find_first_not_of('\0') != std::string_view::npos) return std::nullopt;
    }
    const std::size_t named = *flags & kNameMask;
    if (path.empty() || (named < kNameMask ? named != path.size() : path.size() < kNameMask))
      return std::nullopt;
    if ((*flags & kAssumeValid) || extended != 0) parsed.plain = false;
    ParsedIndexEntry& entry = parsed.entries.emplace_back();
    entry.mode = *mode;
    entry.stage = static_cast<std::uint8_t>((*flags & kStageMask) >> 12);
    std::copy(id->begin(), id->end(), entry.id.begin());
    entry.path = std::move(path);
  }
  // Extensions, each a signature and a length, up to the checksum. A split index keeps its
  // entries in another file and a sparse one folds folders into single entries: both are
  // Git's to read.
  while (in.left() > id_bytes) {
    const auto signature = in.take(4);
    const auto size = in.be32();
    if (!signature || !size) return std::nullopt;
    if (*signature == "link" || *signature == "sdir") return std::nullopt;
    if (!in.skip(*size)) return std::nullopt;
  }
  if (in.left() != id_bytes) return std::nullopt;
  return parsed;
}

}  // namespace

IndexEntry ParsedIndex::listed(const ParsedIndexEntry& entry) const {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string id(id_size * 2, '\0');
  for (std::size_t i = 0; i < id_size; ++i) {
    id[2 * i] = kDigits[entry.id[i] >> 4];
    id[2 * i + 1] = kDigits[entry.id[i] & 15];
  }
  return {octal_mode(entry.mode), std::move(id), std::string(1, static_cast<char>('0' + entry.stage)),
          entry.path};
}

bool ParsedIndex::same_content(const ParsedIndexEntry& a, const ParsedIndexEntry& b) const {
  return a.mode == b.mode && a.stage == b.stage &&
         std::equal(a.id.begin(), a.id.begin() + static_cast<std::ptrdiff_t>(id_size), b.id.begin());
}

std::optional<ParsedIndex> parsed_from_listing(const std::vector<IndexEntry>& entries) {
  ParsedIndex parsed;
  parsed.id_size = entries.empty() ? 20 : entries.front().object_id.size() / 2;
  if (parsed.id_size != 20 && parsed.id_size != 32) return std::nullopt;
  parsed.entries.reserve(entries.size());
  for (const IndexEntry& listed : entries) {
    ParsedIndexEntry& entry = parsed.entries.emplace_back();
    entry.path = listed.path;
    if (listed.object_id.size() != parsed.id_size * 2 || listed.stage.size() != 1 ||
        listed.stage[0] < '0' || listed.stage[0] > '3' || listed.mode.empty())
      return std::nullopt;
    entry.stage = static_cast<std::uint8_t>(listed.stage[0] - '0');
    for (char digit : listed.mode) {
      if (digit < '0' || digit > '7' || entry.mode > 0777777) return std::nullopt;
      entry.mode = entry.mode * 8 + static_cast<std::uint32_t>(digit - '0');
    }
    for (std::size_t i = 0; i < parsed.id_size; ++i) {
      const int high = hex_value(listed.object_id[2 * i]);
      const int low = hex_value(listed.object_id[2 * i + 1]);
      if (high < 0 || low < 0) return std::nullopt;
      entry.id[i] = static_cast<unsigned char>(high << 4 | low);
    }
  }
  return parsed;
}

std::optional<ParsedIndex> parse_index_file(std::string_view bytes) {
  // The object format is not written in the index: only one of the two id lengths makes every
  // entry and the closing checksum line up.
  if (auto parsed = parse_with_id_size(bytes, 20)) return parsed;
  return parse_with_id_size(bytes, 32);
}

}  // namespace vnt::git
