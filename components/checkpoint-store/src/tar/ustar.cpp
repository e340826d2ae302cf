// The ustar codec of the untracked-files archive. The writer fixes every field that does not
// come from the entry, so the same entries always give the same bytes; the reader takes
// regular files and symbolic links and reads only size, name, prefix, type, mode and link
// name. Names are bytes: what the file system calls a file is what comes back.
#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <optional>

#include "vantorel/base/text.h"
#include "vantorel/checkpoint-store/checkpoint-store.h"
#include "vantorel/git-domain/git-domain.h"

namespace vnt::tar {
namespace {

constexpr std::size_t kBlock = 512;
constexpr std::size_t kNameWidth = 100;
constexpr std::size_t kPrefixWidth = 155;
constexpr std::size_t kMaxPath = 255;
constexpr std::size_t kModeOffset = 100;
constexpr std::size_t kModeWidth = 8;
constexpr std::size_t kSizeOffset = 124;
constexpr std::size_t kSizeWidth = 12;
constexpr std::size_t kChecksumOffset = 148;
constexpr std::size_t kTypeOffset = 156;
constexpr std::size_t kLinkOffset = 157;
constexpr std::size_t kMagicOffset = 257;
constexpr std::size_t kPrefixOffset = 345;
// 11 octal digits hold sizes below 8^11.
constexpr std::uint64_t kSizeLimit = std::uint64_t{1} << 33;

using Header = std::array<char, kBlock>;

VntError write_error(std::string_view detail) { return git_operation_error("tar", detail); }
VntError read_error(std::string_view detail) { return git_operation_error("untar", detail); }

// An empty field (the prefix of a short path, a file's link target) may be a view with no
// data at all, which memcpy must not be handed even for 0 bytes; a copy of no bytes reads none.
void put_field(Header& header, std::size_t offset, std::string_view bytes) {
  std::ranges::copy(bytes, header.begin() + static_cast<std::ptrdiff_t>(offset));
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

struct HeaderFields {
  std::uint64_t size = 0;
  std::string_view mode;  // seven octal digits
  char type = '0';
  std::string_view link_target;
};

Result<Header> make_header(std::string_view path, const HeaderFields& fields) {
  VNT_TRY(SplitPath split, split_path(path));
  // A size the field cannot hold would give a wrong header; capture never comes near it.
  if (fields.size >= kSizeLimit) return write_error("File too large for a ustar archive.");
  if (fields.link_target.size() > kUstarLinkTargetLimit)
    return write_error("Link target too long for a ustar archive.");
  Header header{};
  put_field(header, 0, split.name);
  put_field(header, kModeOffset, fields.mode);
  put_field(header, 108, std::string_view("0000000\0", 8));
  put_field(header, 116, std::string_view("0000000\0", 8));
  put_octal(header, kSizeOffset, 11, fields.size);
  put_field(header, 136, std::string_view("00000000000\0", 12));
  put_field(header, kChecksumOffset, "        ");
  header[kTypeOffset] = fields.type;
  put_field(header, kLinkOffset, fields.link_target);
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

HeaderFields file_fields(std::uint64_t size, bool executable) {
  return {size, executable ? "0000755" : "0000644", '0', {}};
}

Result<Header> entry_header(const Entry& entry) {
  if (entry.kind == EntryKind::SymbolicLink)
    return make_header(entry.path, {0, "0000777", '2', entry.link_target});
  return make_header(entry.path, file_fields(entry.bytes.size(), entry.executable));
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

// Whether the mode field gives an execute bit; a field that is not octal (an archive whose
// writer left it blank) counts as not executable.
bool executable_mode(std::string_view header) {
  std::uint32_t mode = 0;
  for (char c : up_to_nul(header.substr(kModeOffset, kModeWidth))) {
    if (c == ' ') continue;
    if (c < '0' || c > '7') return false;
    mode = (mode << 3) | static_cast<std::uint32_t>(c - '0');
    if (mode > 07777) return false;
  }
  return (mode & 0111) != 0;
}

bool all_zero(std::string_view block) {
  for (char c : block)
    if (c != '\0') return false;
  return true;
}

}  // namespace

Result<std::string> ustar_header(std::string_view path, std::uint64_t size, bool executable) {
  VNT_TRY(Header header, make_header(path, file_fields(size, executable)));
  return std::string(header.data(), header.size());
}

Result<std::string> ustar_link_header(std::string_view path, std::string_view target) {
  VNT_TRY(Header header, make_header(path, {0, "0000777", '2', target}));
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
    VNT_TRY(Header header, entry_header(entry));
    archive.append(header.data(), header.size());
    if (entry.kind == EntryKind::SymbolicLink) continue;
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
    std::string path =
        prefix.empty() ? std::string(name) : std::string(prefix) + "/" + std::string(name);
    if (type == '\0' || type == '0') {
      Entry entry;
      entry.path = std::move(path);
      entry.bytes = std::string(archive.substr(static_cast<std::size_t>(start),
                                               static_cast<std::size_t>(size)));
      entry.executable = executable_mode(header);
      entries.push_back(std::move(entry));
    } else if (type == '2') {
      Entry entry;
      entry.path = std::move(path);
      entry.kind = EntryKind::SymbolicLink;
      entry.link_target = std::string(up_to_nul(header.substr(kLinkOffset, kUstarLinkTargetLimit)));
      entries.push_back(std::move(entry));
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
