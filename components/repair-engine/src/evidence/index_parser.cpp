// The Git index file as Git documents it (all numbers big-endian): a 12-byte header
// ("DIRC", version, entry count), the entries, extensions, and a trailing hash of everything
// before it. Version 4 compresses each name against the previous one and has no padding.
#include "vantorel/repair-engine/evidence.h"

#include <algorithm>

#include "vantorel/base/text.h"
#include "vantorel/crypto/crypto.h"

namespace vnt::repair_engine::evidence {
namespace {

constexpr std::size_t kHeaderSize = 12;
constexpr std::size_t kOidOffset = 40;
constexpr std::uint16_t kExtendedFlag = 0x4000;
constexpr std::uint16_t kNameMask = 0x0FFF;

std::uint32_t be32(std::string_view bytes, std::size_t at) {
  auto b = [&](std::size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + i])); };
  return (b(0) << 24) | (b(1) << 16) | (b(2) << 8) | b(3);
}

std::uint16_t be16(std::string_view bytes, std::size_t at) {
  auto b = [&](std::size_t i) { return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[at + i])); };
  return static_cast<std::uint16_t>((b(0) << 8) | b(1));
}

// Git's offset varint (varint.c): 7 bits a byte, high bit "more", each continuation adding
// one before the shift so that every value has one encoding. None when it runs past `end`
// or overflows.
std::optional<std::size_t> decode_varint(std::string_view bytes, std::size_t& at, std::size_t end) {
  if (at >= end) return std::nullopt;
  unsigned char c = static_cast<unsigned char>(bytes[at++]);
  std::size_t value = c & 0x7F;
  while (c & 0x80) {
    if (at >= end || value > (SIZE_MAX >> 8)) return std::nullopt;
    c = static_cast<unsigned char>(bytes[at++]);
    value = ((value + 1) << 7) | (c & 0x7F);
  }
  return value;
}

std::optional<bool> trailer_matches(std::string_view bytes, HashKind hash, std::size_t hash_size) {
  if (bytes.size() < kHeaderSize + hash_size) return false;
  const std::string_view body = bytes.substr(0, bytes.size() - hash_size);
  const std::string_view trailer = bytes.substr(bytes.size() - hash_size);
  // index.skipHash writes zeros instead of the hash: nothing to check.
  if (std::all_of(trailer.begin(), trailer.end(), [](char c) { return c == 0; })) return std::nullopt;
  if (hash == HashKind::Sha1) {
    const auto digest = crypto::sha1(body);
    return std::equal(digest.begin(), digest.end(), trailer.begin(),
                      [](auto d, char t) { return static_cast<unsigned char>(d) == static_cast<unsigned char>(t); });
  }
  const auto digest = crypto::sha256(body);
  return std::equal(digest.begin(), digest.end(), trailer.begin(),
                    [](auto d, char t) { return static_cast<unsigned char>(d) == static_cast<unsigned char>(t); });
}

}  // namespace

ParsedIndex parse_index(std::string_view bytes, HashKind hash, std::size_t keep) {
  ParsedIndex parsed;
  if (bytes.size() <= 31 || bytes.substr(0, 4) != "DIRC") return parsed;
  parsed.version = be32(bytes, 4);
  if (parsed.version < 2 || parsed.version > 4) return parsed;

  const std::size_t hash_size = hash == HashKind::Sha1 ? 20 : 32;
  parsed.checksum_ok = trailer_matches(bytes, hash, hash_size);
  const std::uint32_t announced = be32(bytes, 8);
  parsed.announced = announced;
  const std::size_t trailer = bytes.size() >= kHeaderSize + hash_size ? bytes.size() - hash_size : kHeaderSize;
  const std::size_t flags_offset = kOidOffset + hash_size;
  const std::size_t fixed = flags_offset + 2;
  // Every entry takes at least the fixed part, so the file bounds what the header may claim.
  parsed.entries.reserve(std::min<std::size_t>({keep, announced, (trailer - kHeaderSize) / fixed}));

  std::size_t at = kHeaderSize;
  // Version 4 names are built on the previous one, so that one is kept for every entry.
  std::string previous_name;
  for (std::uint32_t i = 0; i < announced; ++i) {
    if (at > trailer || trailer - at < fixed) break;
    const std::uint16_t flags = be16(bytes, at + flags_offset);
    const bool extended = (flags & kExtendedFlag) != 0;
    const std::size_t name_start = at + fixed + (extended ? 2 : 0);
    if (name_start > trailer) break;

    std::string_view name;
    std::size_t next = 0;
    if (parsed.version == 4) {
      std::size_t cursor = name_start;
      const auto strip = decode_varint(bytes, cursor, trailer);
      if (!strip || *strip > previous_name.size()) break;
      const std::size_t nul = bytes.find('\0', cursor);
      if (nul == std::string_view::npos || nul >= trailer) break;
      previous_name.resize(previous_name.size() - *strip);
      previous_name.append(bytes.substr(cursor, nul - cursor));
      name = previous_name;
      next = nul + 1;
    } else {
      std::size_t name_length = flags & kNameMask;
      if (name_length == kNameMask) {
        const std::size_t nul = bytes.find('\0', name_start);
        if (nul == std::string_view::npos || nul >= trailer) break;
        name_length = nul - name_start;
      }
      name_length = std::min(name_length, trailer - name_start);
      name = bytes.substr(name_start, name_length);
      // The fixed part and the name, padded with 1 to 8 NUL bytes to a multiple of 8.
      next = at + ((name_start - at + name_length) / 8) * 8 + 8;
    }

    const auto stage = static_cast<std::uint8_t>((flags >> 12) & 0x3);
    ++parsed.parsed;
    if (stage != 0) ++parsed.unmerged;
    if (parsed.entries.size() < keep) {
      IndexEntryEvidence entry;
      entry.path = text::lossy_utf8(name);
      entry.oid = crypto::hex_lower(bytes.substr(at + kOidOffset, hash_size));
      entry.mode = be32(bytes, at + 24);
      entry.stage = stage;
      parsed.entries.push_back(std::move(entry));
    }
    at = next;
  }
  parsed.incomplete = parsed.parsed < announced;
  return parsed;
}

}  // namespace vnt::repair_engine::evidence
