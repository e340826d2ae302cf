// The index file's own format, read without Git: a header ("DIRC", version, entry count), the
// entries in path order, then extensions up to the closing checksum. Each entry is 62 bytes of
// stat data, mode, object id and flags (64 with extended flags), then its name: NUL-padded to a
// multiple of eight in versions 2 and 3; in version 4 the previous name cut by a number of
// bytes, plus a new ending and one NUL. All numbers are big-endian.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "vantorel/crypto/crypto.h"
#include "vantorel/git-native-adapter/index_listing.h"

namespace vnt::git {
namespace {

constexpr std::size_t kHeaderBytes = 12;
constexpr std::size_t kModeOffset = 24;
constexpr std::size_t kIdOffset = 40;  // after ctime, mtime, dev, ino, mode, uid, gid, size
constexpr std::uint16_t kAssumeValid = 0x8000;
constexpr std::uint16_t kExtended = 0x4000;
constexpr std::uint16_t kStageMask = 0x3000;
constexpr std::uint16_t kNameMask = 0x0fff;
constexpr std::uint16_t kSkipWorktree = 0x4000;
constexpr std::uint16_t kIntentToAdd = 0x2000;
constexpr std::uint16_t kKnownExtendedFlags = kSkipWorktree | kIntentToAdd;

std::uint32_t be32(std::string_view bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 4; ++i) value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

std::uint16_t be16(std::string_view bytes, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[at]) << 8 |
                                    static_cast<unsigned char>(bytes[at + 1]));
}

// Git's offset varint: seven bits a byte, high bit set on all but the last, plus one per
// continuation so that every value has one encoding. None past `end` or on overflow.
std::optional<std::size_t> varint(std::string_view bytes, std::size_t& at, std::size_t end) {
  if (at >= end) return std::nullopt;
  auto c = static_cast<unsigned char>(bytes[at++]);
  std::size_t value = c & 127;
  while (c & 128) {
    if (at >= end || value > (SIZE_MAX >> 8)) return std::nullopt;
    c = static_cast<unsigned char>(bytes[at++]);
    value = ((value + 1) << 7) | (c & 127);
  }
  return value;
}

// None for a trailer of zeros: index.skipHash writes no hash, so there is nothing to check.
std::optional<bool> checksum_matches(std::string_view bytes, std::size_t id_size) {
  if (bytes.size() < kHeaderBytes + id_size) return false;
  const std::string_view body = bytes.substr(0, bytes.size() - id_size);
  const std::string_view trailer = bytes.substr(bytes.size() - id_size);
  if (trailer.find_first_not_of('\0') == std::string_view::npos) return std::nullopt;
  auto same = [&](const auto& digest) {
    return std::equal(digest.begin(), digest.end(), trailer.begin(), [](auto d, char t) {
      return static_cast<unsigned char>(d) == static_cast<unsigned char>(t);
    });
  };
  return id_size == 20 ? same(crypto::sha1(body)) : same(crypto::sha256(body));
}

// The extensions from `at` on, each a signature and a length, up to exactly the checksum. A
// split index keeps its entries in another file and a sparse one folds folders into single
// entries: neither is whole here, both are Git's to read.
bool extensions_whole(std::string_view bytes, std::size_t at, std::size_t id_size) {
  while (bytes.size() - at > id_size) {
    if (bytes.size() - at < 8) return false;
    const std::string_view signature = bytes.substr(at, 4);
    const std::uint32_t size = be32(bytes, at + 4);
    at += 8;
    if (signature == "link" || signature == "sdir" || bytes.size() - at < size) return false;
    at += size;
  }
  return bytes.size() - at == id_size;
}

// The one reading of the format. `stop_at_fault` ends it at the first byte that is not as Git
// writes it, for a caller that only wants a whole file.
IndexFileRead read_entries(std::string_view bytes, const IndexReadOptions& options, bool stop_at_fault) {
  IndexFileRead out;
  const std::size_t id_size = options.id_size == 32 ? 32 : 20;
  out.index.id_size = id_size;
  if (bytes.size() <= 31 || bytes.substr(0, 4) != "DIRC") return out;
  out.version = be32(bytes, 4);
  if (out.version < 2 || out.version > 4) return out;
  if (options.check_checksum) out.checksum_ok = checksum_matches(bytes, id_size);
  out.announced = be32(bytes, 8);
  // Entries end before the checksum, and each takes at least its fixed part.
  const std::size_t trailer = bytes.size() >= kHeaderBytes + id_size ? bytes.size() - id_size : kHeaderBytes;
  const std::size_t fixed = kIdOffset + id_size + 2;
  const std::size_t room = (trailer - kHeaderBytes) / fixed;
  bool sound = out.announced <= room;
  if (!sound && stop_at_fault) return out;
  if (!options.only_unmerged)
    out.index.entries.reserve(std::min<std::size_t>({options.keep, out.announced, room}));

  std::size_t at = kHeaderBytes;
  // Version 4 builds each name on the previous one, so that one is kept for every entry.
  std::string previous;
  for (std::uint32_t n = 0; n < out.announced; ++n) {
    if (at > trailer || trailer - at < fixed) break;
    const std::uint16_t flags = be16(bytes, at + fixed - 2);
    const bool extended = (flags & kExtended) != 0;
    const std::size_t name_start = at + fixed + (extended ? 2 : 0);
    if (name_start > trailer) break;
    const std::uint16_t more = extended ? be16(bytes, at + fixed) : 0;
    if (extended && (out.version < 3 || (more & ~kKnownExtendedFlags) != 0)) sound = false;

    const std::size_t named = flags & kNameMask;
    std::string_view name;
    std::size_t next = 0;
    if (out.version == 4) {
      std::size_t cursor = name_start;
      const auto cut = varint(bytes, cursor, trailer);
      if (!cut || *cut > previous.size()) break;
      const std::size_t nul = bytes.find('\0', cursor);
      if (nul == std::string_view::npos || nul >= trailer) break;
      previous.resize(previous.size() - *cut);
      previous.append(bytes.substr(cursor, nul - cursor));
      name = previous;
      next = nul + 1;
    } else {
      // The length field, unless the name is too long for it: then up to the NUL.
      std::size_t length = named;
      if (length == kNameMask) {
        const std::size_t nul = bytes.find('\0', name_start);
        if (nul == std::string_view::npos || nul >= trailer) break;
        length = nul - name_start;
      }
      length = std::min(length, trailer - name_start);
      name = bytes.substr(name_start, length);
      // The fixed part and the name, padded with one to eight NUL bytes to a multiple of eight.
      next = at + ((name_start - at + length) / 8) * 8 + 8;
      if (sound && (next > trailer || name.find('\0') != std::string_view::npos ||
                    bytes.substr(name_start + length, next - name_start - length).find_first_not_of('\0') !=
                        std::string_view::npos))
        sound = false;
    }
    if (name.empty() || (named < kNameMask ? named != name.size() : name.size() < kNameMask)) sound = false;
    if (!sound && stop_at_fault) return out;

    const auto stage = static_cast<std::uint8_t>((flags & kStageMask) >> 12);
    ++out.read;
    if (stage != 0) ++out.unmerged;
    if ((flags & kAssumeValid) || more != 0) out.index.plain = false;
    if (out.index.entries.size() < options.keep && (!options.only_unmerged || stage != 0)) {
      ParsedIndexEntry& entry = out.index.entries.emplace_back();
      entry.path = std::string(name);
      entry.mode = be32(bytes, at + kModeOffset);
      entry.stage = stage;
      const std::string_view id = bytes.substr(at + kIdOffset, id_size);
      std::copy(id.begin(), id.end(), entry.id.begin());
    }
    at = next;
  }
  out.incomplete = out.read < out.announced;
  out.whole = sound && !out.incomplete && extensions_whole(bytes, at, id_size);
  return out;
}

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

std::optional<std::vector<std::string>> unmerged_entries_of_index_file(std::string_view bytes) {
  for (const std::size_t id_size : {std::size_t{20}, std::size_t{32}}) {
    IndexFileRead read = read_entries(bytes, {.id_size = id_size, .only_unmerged = true}, true);
    if (!read.whole) continue;
    std::vector<std::string> paths;
    paths.reserve(read.index.entries.size());
    for (ParsedIndexEntry& entry : read.index.entries) paths.push_back(std::move(entry.path));
    return paths;
  }
  return std::nullopt;
}

IndexFileRead read_index_file(std::string_view bytes, const IndexReadOptions& options) {
  return read_entries(bytes, options, false);
}

std::optional<ParsedIndex> parse_index_file(std::string_view bytes) {
  // The object format is not written in the index: only one of the two id lengths makes every
  // entry and the closing checksum line up.
  for (const std::size_t id_size : {std::size_t{20}, std::size_t{32}}) {
    IndexFileRead read = read_entries(bytes, {.id_size = id_size}, true);
    if (read.whole) return std::move(read.index);
  }
  return std::nullopt;
}

}  // namespace vnt::git
