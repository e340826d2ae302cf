/*
 * Inspects, reads and hashes working-tree entries through POSIX calls, reporting failures as errno
 * values or, for hashing, as Git operation errors. inspect_entry looks at the path itself, whereas
 * both functions that read content open first and check the type on the descriptor.
 * hash_worktree_blob asks Git only for the object format and computes the blob id here with
 * OpenSSL.
 */
#include "ops/status/state_token_fs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/evp.h>

#include <cerrno>
#include <memory>
#include <system_error>
#include <vector>

#include "vantorel/base/text.h"
#include "vantorel/crypto/crypto.h"
#include "vantorel/files/files.h"
#include "vantorel/git-domain/git-domain.h"
#include "cli/cli.h"

namespace vnt::git::detail {

std::variant<EntryInfo, int> inspect_entry(const std::filesystem::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) {
    // EntryInfo's default kind is Missing. Other failures, such as EACCES, stay errors, so an
    // unreadable path is not taken for a deleted file.
    if (errno == ENOENT || errno == ENOTDIR) return EntryInfo{};
    return errno;
  }
  EntryInfo info;
  info.size = static_cast<uint64_t>(st.st_size);
  info.mode = st.st_mode;
  if (S_ISLNK(st.st_mode))
    info.kind = EntryKind::Link;
  else if (S_ISDIR(st.st_mode))
    info.kind = EntryKind::Directory;
  else if (S_ISREG(st.st_mode))
    info.kind = EntryKind::Regular;
  else
    info.kind = EntryKind::Other;
  return info;
}

std::variant<std::string, int> read_link_target(const std::filesystem::path& path) {
  std::vector<char> buffer(256);
  for (;;) {
    ssize_t n = ::readlink(path.c_str(), buffer.data(), buffer.size());
    if (n < 0) return errno;
    // readlink cuts a long target short without an error, so a full buffer may be a truncated one:
    // 256 bytes returned into 256 leads to another try with 512.
    if (static_cast<std::size_t>(n) < buffer.size())
      return std::string(buffer.data(), static_cast<std::size_t>(n));
    buffer.resize(buffer.size() * 2);
  }
}

std::variant<BoundedRead, int> read_regular_file(const std::filesystem::path& path,
                                                 std::size_t limit, bool follow_links) {
  int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
  if (!follow_links) flags |= O_NOFOLLOW;
  files::UniqueFd fd(::open(path.c_str(), flags));
  if (fd.get() < 0) return errno;
  struct stat st {};
  // Checks the opened descriptor, not the path, so the type and size belong to the file that is
  // read even if the path is replaced meanwhile.
  if (::fstat(fd.get(), &st) != 0) return errno;
  if (S_ISDIR(st.st_mode)) return EISDIR;
  if (!S_ISREG(st.st_mode)) return EINVAL;
  BoundedRead out;
  // A file already over the limit is turned away before the buffer is allocated.
  if (static_cast<uint64_t>(st.st_size) > limit) {
    out.too_large = true;
    return out;
  }
  // One byte past the limit tells a file that grew since fstat from one that fits.
  out.bytes.resize(limit + 1);
  std::size_t got = 0;
  // read may return fewer bytes than asked for, so the loop goes on until end of file or a full
  // buffer; a signal (EINTR) only repeats the call.
  while (got < out.bytes.size()) {
    ssize_t n = ::read(fd.get(), out.bytes.data() + got, out.bytes.size() - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  // With limit 10 the buffer holds 11 bytes: 10 read is a complete file, 11 means it grew past the
  // limit, and the partial content is dropped.
  if (got > limit) return BoundedRead{{}, true};
  out.bytes.resize(got);
  return out;
}

std::string os_error_text(int error) {
  if (error == EINVAL) return "not a regular file";
  return std::generic_category().message(error) + " (os error " + std::to_string(error) + ")";
}

namespace {

struct DigestCtxFree {
  void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};

// Runs Git on each call; `label` only names the operation in an error. An unknown format fails,
// since a blob id made with another digest would not match the repository's ids.
Result<const EVP_MD*> object_digest(const GitContext& ctx, std::string_view label) {
  VNT_TRY(GitOutput out, run_git_checked(ctx, {"rev-parse", "--show-object-format"}));
  const std::string_view format =
      text::trim_unicode_whitespace(std::string_view(out.stdout_bytes));
  if (format == "sha1") return EVP_sha1();
  if (format == "sha256") return EVP_sha256();
  return git_operation_error(label, "Git named an object format this program does not know.");
}

}  // namespace

Result<std::optional<std::string>> hash_worktree_blob(const GitContext& ctx,
                                                      const std::filesystem::path& path,
                                                      std::string_view label) {
  auto read_failed = [&](int error) {
    return git_operation_error(label, "Cannot read the working-tree file to hash it: " +
                                          os_error_text(error));
  };
  VNT_TRY(const EVP_MD* md, object_digest(ctx, label));
  files::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY));
  if (!fd) {
    // O_NOFOLLOW makes a final link fail with ELOOP, and opening a socket gives ENXIO: both mean
    // "no regular file", so the result is absent, not an error.
    if (errno == ELOOP || errno == ENXIO) return std::optional<std::string>();
    return read_failed(errno);
  }
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return read_failed(errno);
  if (!S_ISREG(st.st_mode)) return std::optional<std::string>();

  std::unique_ptr<EVP_MD_CTX, DigestCtxFree> digest(EVP_MD_CTX_new());
  // Git hashes this header ahead of the content: a 5-byte file starts with "blob 5" and a NUL. The
  // size is thus fixed before any content is read.
  const std::string header = "blob " + std::to_string(st.st_size) + std::string(1, '\0');
  // EVP_MD_CTX_new returns null when it fails, so the pointer is tested before use; the EVP calls
  // return 1 on success.
  if (!digest || EVP_DigestInit_ex(digest.get(), md, nullptr) != 1 ||
      EVP_DigestUpdate(digest.get(), header.data(), header.size()) != 1)
    return git_operation_error(label, "Cannot start the content digest.");
  std::vector<char> buffer(65536);
  uint64_t total = 0;
  for (;;) {
    const ssize_t n = ::read(fd.get(), buffer.data(), buffer.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return read_failed(errno);
    }
    if (n == 0) break;
    total += static_cast<uint64_t>(n);
    if (EVP_DigestUpdate(digest.get(), buffer.data(), static_cast<std::size_t>(n)) != 1)
      return git_operation_error(label, "Cannot update the content digest.");
  }
  // The header promised st_size bytes. If it said 5 and 7 were read, the digest would be no valid
  // blob id, so the call fails.
  if (total != static_cast<uint64_t>(st.st_size))
    return git_operation_error(label, "The working-tree file changed while it was hashed.");
  unsigned char sum[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_DigestFinal_ex(digest.get(), sum, &length) != 1)
    return git_operation_error(label, "Cannot finish the content digest.");
  // Only `length` bytes of `sum` are filled: 20 for SHA-1 or 32 for SHA-256, giving 40 or 64 hex
  // digits.
  return std::optional<std::string>(
      crypto::hex_lower(std::span<const std::uint8_t>(sum, length)));
}

}  // namespace vnt::git::detail
