// The ustar codec of the untracked-files archive. The writer fixes every field that does not
// come from the entry, so the same entries always give the same bytes; the reader takes
// regular files only and ignores every field but size, name, prefix and type.
#include <array>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>

#include "vantorel/base/text.h"
#include "vantorel/checkpoint-store/checkpoint-store.h"
#include "vantorel/git-domain/git_errors.h"

namespace vnt::tar {
namespace {

constexpr std::size_t kBlock = 512;
constexpr std::size_t kNameWidth = 100;
constexpr std::size_t kPrefixWidth = 155;
constexpr std::size_t kMaxPath = 255;
constexpr std::size_t kSizeOffset = 124;
constexpr std::size_t kSizeWidth = 12;
constexpr std::size_t kChecksumOffset = 148;
constexpr std::size_t kTypeOffset = 156;
constexpr std::size_t kMagicOffset = 257;
constexpr std::size_t kPrefixOffset = 345;
// 11 octal digits hold sizes below 8^11.
constexpr std::uint64_t kSizeLimit = std::uint64_t{1} << 33;

using Header = std::array<char, kBlock>;

VntError write_error(std::string_view detail) { return git_operation_error("tar", detail); }
VntError read_error(std::string_view detail) { return git_operation_error("untar", detail); }

void put_field(Header& header, std::size_t offset, std::string_view bytes) {
  std::memcpy(header.data() + offset, bytes.data(), bytes.size());
}

// `digits` octal digits with leading zeros; the value must fit.
void put_octal(Header& header, std::size_t offset, std::size_t digits, std::uint64_t value) {
  for (std::size_t i = digits; i-- > 0;) {
    header[offset + i] = static_cast<char>('0' + (value & 7));
    value >>= 3;
  }
}

struct SplitPath {
  std::string_view prefix;
  std::string_view name;
};

Result<SplitPath> split_path(std::string_view path) {
  if (path.size() > kMaxPath) return write_error("Path too long for a ustar archive.");
  if (path.size() <= kNameWidth) return SplitPath{{}, path};
  for (std::size_t k = path.size(); k-- > 0;) {
    if (path[k] != '/') continue;
    if (k <= kPrefixWidth && path.size() - k - 1 <= kNameWidth)
      return SplitPath{path.substr(0, k), path.substr(k + 1)};
  }
  return write_error("Path cannot be split for a ustar archive.");
}

Result<Header> make_header(std::string_view path, std::uint64_t size) {
  VNT_TRY(SplitPath split, split_path(path));
  // A size the field cannot hold would give a wrong header; capture never comes near it.
  if (size >= kSizeLimit) return write_error("File too large for a ustar archive.");
  Header header{};
  put_field(header, 0, split.name);
  put_field(header, 100, std::string_view("0000644\0", 8));
  put_field(header, 108, std::string_view("0000000\0", 8));
  put_field(header, 116, std::string_view("0000000\0", 8));
  put_octal(header, kSizeOffset, 11, size);
  put_field(header, 136, std::string_view("00000000000\0", 12));
  put_field(header, kChecksumOffset, "        ");
  header[kTypeOffset] = '0';
  put_field(header, kMagicOffset, std::string_view("ustar\0", 6));
  put_field(header, 263, "00");
  put_field(header, kPrefixOffset, split.prefix);

  std::uint32_t sum = 0;
  for (char c : header) sum += static_cast<unsigned char>(c);
  put_octal(header, kChecksumOffset, 6, sum);
  header[kChecksumOffset + 6] = '\0';
  header[kChecksumOffset + 7] = ' ';
  return header;
}

std::size_t padding_for(std::uint64_t size) {
  return static_cast<std::size_t>((kBlock - size % kBlock) % kBlock);
}

std::string_view up_to_nul(std::string_view field) {
  return field.substr(0, std::min(field.find('\0'), field.size()));
}

// The size field read as an unsigned octal number, with the failure reasons of the integer
// parser that the format's other readers report.
Result<std::uint64_t> parse_size(std::string_view header) {
  std::string field;
  for (char c : header.substr(kSizeOffset, kSizeWidth)) {
    if (c == '\0' || c == ' ') break;
    // Bytes from 0x80 stand for U+0080 to U+00FF.
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80) {
      field += c;
    } else {
      field += static_cast<char>(0xC0 | (byte >> 6));
      field += static_cast<char>(0x80 | (byte & 0x3F));
    }
  }
  std::string_view digits = text::trim_unicode_whitespace(field);
  if (digits.empty()) return read_error("Bad octal field: cannot parse integer from empty string");
  if (digits.front() == '+') digits.remove_prefix(1);
  if (digits.empty()) return read_error("Bad octal field: invalid digit found in string");
  std::uint64_t value = 0;
  bool overflow = false;
  for (char c : digits) {
    if (c < '0' || c > '7') return read_error("Bad octal field: invalid digit found in string");
    if (value > (std::numeric_limits<std::uint64_t>::max() >> 3)) overflow = true;
    value = (value << 3) | static_cast<std::uint64_t>(c - '0');
  }
  if (overflow) return read_error("Bad octal field: number too large to fit in target type");
  return value;
}

bool all_zero(std::string_view block) {
  for (char c : block)
    if (c != '\0') return false;
  return true;
}

}  // namespace

Result<std::string> ustar_header(std::string_view path, std::uint64_t size) {
  VNT_TRY(Header header, make_header(path, size));
  return std::string(header.data(), header.size());
}

std::string_view ustar_padding(std::uint64_t size) {
  static constexpr char kZeros[2 * kBlock] = {};
  return std::string_view(kZeros, padding_for(size));
}

std::string_view ustar_end() {
  static constexpr char kZeros[2 * kBlock] = {};
  return std::string_view(kZeros, sizeof kZeros);
}

Result<std::string> write_ustar(const std::vector<Entry>& entries) {
  std::size_t total = 2 * kBlock;
  for (const Entry& entry : entries)
    total += kBlock + entry.bytes.size() + padding_for(entry.bytes.size());
  std::string archive;
  archive.reserve(total);
  for (const Entry& entry : entries) {
    VNT_TRY(Header header, make_header(entry.path, entry.bytes.size()));
    archive.append(header.data(), header.size());
    archive += entry.bytes;
    archive += ustar_padding(entry.bytes.size());
  }
  archive += ustar_end();
  return archive;
}

Result<std::vector<Entry>> read_ustar(std::string_view archive) {
  std::vector<Entry> entries;
  std::size_t position = 0;
  while (archive.size() - position >= kBlock) {
    const std::string_view header = archive.substr(position, kBlock);
    if (all_zero(header)) break;
    VNT_TRY(std::uint64_t size, parse_size(header));
    const std::uint64_t start = position + kBlock;
    if (size > archive.size() - start) return read_error("Archive is truncated.");

    const std::string_view name = up_to_nul(header.substr(0, kNameWidth));
    const std::string_view prefix = up_to_nul(header.substr(kPrefixOffset, kPrefixWidth));
    const char type = header[kTypeOffset];
    if (type == '\0' || type == '0') {
      std::string path = prefix.empty() ? std::string(name)
                                        : std::string(prefix) + "/" + std::string(name);
      entries.push_back({text::lossy_utf8(path),
                         std::string(archive.substr(static_cast<std::size_t>(start),
                                                    static_cast<std::size_t>(size)))});
    }
    const std::uint64_t end = start + size;
    const std::uint64_t padded = end + padding_for(size);
    // Past the input there is no further block: reading stops there.
    if (padded >= archive.size()) break;
    position = static_cast<std::size_t>(padded);
  }
  return entries;
}

}  // namespace vnt::tar
