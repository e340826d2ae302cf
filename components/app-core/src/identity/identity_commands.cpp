/*
 * Reads and writes the Git author name and email in the repository's or the user's global
 * configuration. An update is trimmed and validated first, then the repository is resolved, and a
 * repository-scoped write also has to pass the Safe Mode check. Name and email are written by two
 * separate Git calls, so a failure of the second gets its own message. Success is reported only
 * after the configuration has been read back and the written scope holds both requested values.
 */
#include "vantorel/app-core/identity.h"

#include <string>
#include <vector>

#include "vantorel/app-core/app-core.h"
#include "vantorel/base/text.h"
#include "vantorel/git-domain/git-domain.h"
#include "vantorel/git-native-adapter/git-native-adapter.h"
#include "../repositories/safe_mode.h"

namespace vnt::core {
namespace {

std::string exit_code_text(const std::optional<std::int32_t>& code) {
  return code ? std::to_string(*code) : "unknown";
}

// Walks the text one UTF-8 character at a time. The lead byte gives the length, and a sequence cut
// short by the end of the text stops the walk before any byte past the end is read.
bool has_whitespace(std::string_view utf8) {
  // Decoding is only needed for the few multi-byte white-space characters.
  std::string_view rest = utf8;
  while (!rest.empty()) {
    const auto lead = static_cast<unsigned char>(rest[0]);
    const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    if (length > rest.size()) return false;
    // The mask strips the length bits from the lead byte. For the no-break space, bytes C2 A0, the
    // length is 2 and the mask 1F, which leaves 2; shifting by 6 and adding the low six bits of
    // A0, which are 20, gives A0.
    char32_t c = length == 1 ? lead : lead & (0xFF >> (length + 1));
    for (std::size_t i = 1; i < length; ++i) c = (c << 6) | (rest[i] & 0x3F);
    if (text::is_unicode_whitespace(c)) return true;
    rest.remove_prefix(length);
  }
  return false;
}

// The text of the first rule the trimmed identity breaks, if any.
std::optional<std::string> identity_problem(std::string_view name, std::string_view email) {
  // The rules run in order and the first one broken supplies the message, so the user sees one
  // problem at a time.
  if (name.empty()) return "Git author name cannot be empty.";
  if (text::char_count(name) > 256) return "Git author name must be 256 characters or fewer.";
  if (text::contains_control_character(name)) {
    return "Git author name cannot contain control characters.";
  }
  // Both values arrive trimmed, so any white space found here lies inside the address.
  if (email.empty() || email.find('@') == std::string_view::npos || has_whitespace(email)) {
    return "Enter a Git author email address such as ada@example.com.";
  }
  if (text::char_count(email) > 320 || text::contains_control_character(email)) {
    return "Git author email must be a normal address without control characters.";
  }
  return std::nullopt;
}

// Returned before the first write of an update, which is what lets the text promise that no
// configuration file was written.
VntError safe_mode_refusal() {
  return VntError::from_texts(
      "VNT-OPERATION-0001", "This repository is open in Safe Mode.",
      "Vantorel does not write to a repository's configuration while that repository is in "
      "Safe Mode, because its index or HEAD is not trustworthy.",
      "No configuration file was written. The identity Git is currently using is unchanged.",
      "Repair the repository from Doctor and rescan, or save this identity to your global Git "
      "configuration instead.");
}

// Makes six lookups, two keys in each of three scopes, and the first failure ends the whole read.
// Passing no scope lets Git apply its own precedence, which gives the identity in effect.
Result<GitAuthorIdentities> read_all_scopes(const git::GitContext& context) {
  VNT_TRY(auto repository, Identity::git_identity_read(context, "--local"));
  VNT_TRY(auto global, Identity::git_identity_read(context, "--global"));
  VNT_TRY(auto effective, Identity::git_identity_read(context, std::nullopt));
  return GitAuthorIdentities{std::move(repository), std::move(global), std::move(effective)};
}

}  // namespace

Result<std::optional<std::string>> Identity::git_config_get(const git::GitContext& context,
                                                            const std::optional<std::string>& scope,
                                                            std::string_view key,
                                                            const git::EnvPairs& env) {
  git::ConfigAccess access;
  access.scope = scope;
  access.options.env = env;
  // The callback holds a view of the key, not a copy, so it must not be used after this call has
  // returned.
  access.word_failure = [key](std::optional<std::int32_t> exit_code, std::string_view said) {
    return VntError::from_texts(
        "VNT-GIT-RUNTIME-0003", "Git could not read its configuration.",
        "Git could not read " + std::string(key) +
            " from the requested configuration scope (exit code " + exit_code_text(exit_code) +
            "). " + std::string(text::trim_unicode_whitespace(said)),
        "No Git configuration or repository files were changed.",
        "Check that Git can read its configuration files, then try again.");
  };
  VNT_TRY(std::optional<std::string> value, git::ops::config_get(context, key, access));
  // A key set to an empty value is treated like an unset one, so callers only need to test whether
  // a value is present.
  if (value && value->empty()) return std::optional<std::string>();
  return value;
}

Result<GitAuthorIdentity> Identity::git_identity_read(const git::GitContext& context,
                                                      const std::optional<std::string>& scope) {
  VNT_TRY(auto name, git_config_get(context, scope, "user.name"));
  VNT_TRY(auto email, git_config_get(context, scope, "user.email"));
  return GitAuthorIdentity{std::move(name), std::move(email)};
}

// Writes one key in one scope and does not validate the value; the update command has checked both
// fields before it gets here.
Result<void> Identity::git_config_write_identity_field(const git::GitContext& context,
                                                       std::string_view scope, std::string_view key,
                                                       std::string_view value) {
  git::ConfigAccess access;
  access.scope = std::string(scope);
  access.word_failure = [key](std::optional<std::int32_t> exit_code, std::string_view said) {
    return VntError::from_texts(
        "VNT-GIT-RUNTIME-0003", "Git could not save the author identity.",
        "Git rejected the update to " + std::string(key) + " (exit code " +
            exit_code_text(exit_code) + "). " + std::string(text::trim_unicode_whitespace(said)),
        "No commit was created. Git may have retained an earlier value for this identity field.",
        "Check the Git configuration file and retry the identity update.");
  };
  return git::ops::config_replace_all(context, key, value, access);
}

Result<GitAuthorIdentities> Identity::git_author_identity_get(
    std::string_view repository_id) const {
  VNT_TRY(ResolvedRepository resolved, resolve_repository(repository_id));
  return read_all_scopes(resolved.context);
}

Result<GitAuthorIdentities> Identity::git_author_identity_set(
    std::string_view repository_id, const GitAuthorIdentityUpdate& update) const {
  const std::string name(text::trim_unicode_whitespace(update.name));
  const std::string email(text::trim_unicode_whitespace(update.email));
  // Validation comes before the repository is resolved, so a bad name or email is refused without
  // touching the store or Git.
  if (auto problem = identity_problem(name, email)) return invalid_request_error(*problem);

  VNT_TRY(ResolvedRepository resolved, resolve_repository(repository_id));
  const bool global = update.scope == GitAuthorIdentityScope::Global;
  const std::string flag = global ? "--global" : "--local";
  const std::string scope_text = global ? "your global Git configuration" : "this repository";
  // A global write does not touch the repository's own configuration, so Safe Mode does not block
  // it.
  if (!global) {
    // Not the resolved flag, which reads an unreadable scan table as "off": writing a
    // repository's configuration needs to know that Safe Mode is off.
    VNT_TRY(bool safe_mode, newest_scan_safe_mode(store_, repository_id));
    if (safe_mode) return safe_mode_refusal();
  }

  VNT_TRY_VOID(git_config_write_identity_field(resolved.context, flag, "user.name", name));
  // By now the name is stored and nothing rolls it back. The error is therefore not passed on as
  // it stands but wrapped in one saying that the name may have changed.
  auto email_written = git_config_write_identity_field(resolved.context, flag, "user.email", email);
  if (!email_written) {
    return VntError::from_texts(
        "VNT-OPERATION-0001", "Git could not save the complete author identity.",
        "Git saved the author name in " + scope_text +
            " but rejected the email. The name may have changed. " +
            email_written.error().summary,
        "No commit was created. Re-open Settings to read the identity Git is currently using.",
        "Correct the Git configuration problem, then save the name and email again.");
  }

  VNT_TRY(GitAuthorIdentities read_back, read_all_scopes(resolved.context));
  // The scope just written is compared, not the effective identity: a local name overrides a
  // global one, so a correct global save could otherwise look as if it had failed. A field that
  // reads back as unset compares unequal and fails the check too.
  const GitAuthorIdentity& written = global ? read_back.global : read_back.repository;
  if (written.name == name && written.email == email) return read_back;
  return VntError::from_texts(
      "VNT-OPERATION-0001", "Git did not verify the author identity change.",
      "Git did not report the requested name and email in " + scope_text +
          " after writing them. Another Git tool may have changed the configuration at the same "
          "time.",
      "No commit was created. The app has not claimed that the identity was saved.",
      "Re-open Settings to inspect the current values, then retry after other Git tools finish.");
}

}  // namespace vnt::core
