// The one text of each enumeration value, as stored in a column and as a JSON string.
#include "vantorel/provider-adapters/provider-adapters.h"

#include <string>
#include <string_view>

#include "vantorel/json/json.h"
#include "vantorel/provider-adapters/model_json.h"

namespace vnt::provider_adapters {
namespace {

template <class E>
std::string wire_text(E value) {
  return std::string(json::enum_text(value));
}

// The stored text is read as a JSON string of the enumeration, so the texts accepted are
// exactly the written ones. It is quoted with escaping: a backslash in a stored text stays a
// backslash instead of spelling a listed text through an escape.
template <class E>
Result<E> parse_stored(std::string_view text) {
  auto read = json::from_json<E>(json::quote(text));
  if (!read)
    return store_error("corrupt enum value \"" + std::string(text) + "\": " + read.error().message);
  return *read;
}

}  // namespace

ProviderAccountState account_state_for_connection_state(ConnectionState state) {
  switch (state) {
    case ConnectionState::Connected: return ProviderAccountState::Connected;
    case ConnectionState::Pending: return ProviderAccountState::Pending;
    case ConnectionState::Revoked: return ProviderAccountState::Revoked;
    case ConnectionState::ReconnectRequired:
    case ConnectionState::Expired:
    case ConnectionState::InsufficientScope:
    case ConnectionState::SsoRequired:
    case ConnectionState::Unreachable:
    case ConnectionState::TlsError: return ProviderAccountState::Expired;
  }
  return ProviderAccountState::Expired;
}

std::string provider_kind_wire_text(ProviderKind kind) { return wire_text(kind); }
std::string provider_auth_method_wire_text(AuthMethod method) { return wire_text(method); }
std::string provider_account_state_wire_text(ProviderAccountState state) {
  return wire_text(state);
}
std::string provider_connection_health_wire_text(ConnectionState state) {
  return wire_text(state);
}
std::string provider_credential_storage_wire_text(CredentialLocation location) {
  return wire_text(location);
}
std::string provider_repository_selection_wire_text(RepositorySelection selection) {
  return wire_text(selection);
}

Result<ProviderKind> parse_stored_provider_kind(std::string_view text) {
  return parse_stored<ProviderKind>(text);
}
Result<AuthMethod> parse_stored_auth_method(std::string_view text) {
  return parse_stored<AuthMethod>(text);
}
Result<ConnectionState> parse_stored_connection_state(std::string_view text) {
  return parse_stored<ConnectionState>(text);
}
Result<CredentialLocation> parse_stored_credential_storage(std::string_view text) {
  return parse_stored<CredentialLocation>(text);
}
Result<RepositorySelection> parse_stored_repository_selection(std::string_view text) {
  return parse_stored<RepositorySelection>(text);
}
Result<ProviderAccountState> parse_stored_account_state(std::string_view text) {
  return parse_stored<ProviderAccountState>(text);
}

}  // namespace vnt::provider_adapters
