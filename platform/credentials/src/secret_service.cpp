#include "vantorel/credentials/secret_service.h"

#include <libsecret/secret.h>

#include <string>

namespace vnt::credentials {
namespace {

// Our own schema: its name is matched too, so items of other programs never answer.
const SecretSchema* credential_schema() {
  static const SecretSchema schema = [] {
    SecretSchema s{};
    s.name = "org.vantorel.Credential";
    s.flags = SECRET_SCHEMA_NONE;
    s.attributes[0] = {"service", SECRET_SCHEMA_ATTRIBUTE_STRING};
    s.attributes[1] = {"user", SECRET_SCHEMA_ATTRIBUTE_STRING};
    s.attributes[2] = {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING};
    return s;
  }();
  return &schema;
}

// Owners of the GLib objects one call uses.
struct ErrorHolder {
  GError* error = nullptr;
  ~ErrorHolder() {
    if (error) g_error_free(error);
  }
  std::string text(std::string_view what) const {
    std::string out(what);
    if (error && error->message) out += std::string(": ") + error->message;
    return out;
  }
};

struct Attributes {
  GHashTable* table = g_hash_table_new(g_str_hash, g_str_equal);
  explicit Attributes(const std::string& entry) {
    g_hash_table_insert(table, const_cast<char*>("service"), const_cast<char*>(entry.c_str()));
    g_hash_table_insert(table, const_cast<char*>("user"), const_cast<char*>(entry.c_str()));
  }
  ~Attributes() { g_hash_table_unref(table); }
  Attributes(const Attributes&) = delete;
  Attributes& operator=(const Attributes&) = delete;
};

struct ServiceRef {
  SecretService* service = nullptr;
  ~ServiceRef() {
    if (service) g_object_unref(service);
  }
};

struct ItemList {
  GList* items = nullptr;
  ~ItemList() { g_list_free_full(items, g_object_unref); }
};

struct ValueRef {
  SecretValue* value = nullptr;
  ~ValueRef() {
    if (value) secret_value_unref(value);
  }
};

// The connection to the Secret Service, or why there is none (no session bus, no service).
AccessResult open_service(ServiceRef& out) {
  ErrorHolder error;
  out.service = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &error.error);
  if (!out.service) return AccessResult::failed(error.text("cannot reach the Secret Service"));
  return AccessResult::done();
}

// The items of the entry, every one unlocked (unlocking may prompt). A locked item left after
// the unlock (a dismissed prompt, a refused password) is a failure, never "no entry".
AccessResult find_items(SecretService* service, const std::string& entry, bool load_secrets,
                        ItemList& out) {
  ErrorHolder error;
  Attributes attributes(entry);
  int flags = SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK;
  if (load_secrets) flags |= SECRET_SEARCH_LOAD_SECRETS;
  out.items = secret_service_search_sync(service, credential_schema(), attributes.table,
                                         static_cast<SecretSearchFlags>(flags), nullptr,
                                         &error.error);
  if (error.error) return AccessResult::failed(error.text("cannot search the Secret Service"));
  if (!out.items) return AccessResult::no_entry();
  for (GList* node = out.items; node; node = node->next) {
    if (secret_item_get_locked(SECRET_ITEM(node->data)))
      return AccessResult::failed("the keyring holding the entry stays locked");
  }
  return AccessResult::done();
}

bool usable_name(std::string_view entry) {
  return !entry.empty() && entry.find('\0') == std::string_view::npos;
}

// The service and the entry's items, unlocked.
AccessResult open_and_find(std::string_view entry, bool load_secrets, ServiceRef& service,
                           ItemList& items) {
  if (!usable_name(entry)) return AccessResult::failed("unusable entry name");
  if (auto opened = open_service(service); opened.status != AccessStatus::done) return opened;
  return find_items(service.service, std::string(entry), load_secrets, items);
}

class SecretServiceAccess final : public CredentialAccess {
 public:
  AccessResult write_secret(std::string_view entry, std::string_view bytes) override {
    if (!usable_name(entry)) return AccessResult::failed("unusable entry name");
    ServiceRef service;
    if (auto opened = open_service(service); opened.status != AccessStatus::done) return opened;
    const std::string name(entry);
    const std::string label = secret_item_label(entry);
    ValueRef value{secret_value_new(bytes.data(), static_cast<gssize>(bytes.size()),
                                    "application/octet-stream")};
    Attributes attributes(name);
    ErrorHolder error;
    // Replaces an item with the same attributes, so one entry stays one item.
    const gboolean stored =
        secret_service_store_sync(service.service, credential_schema(), attributes.table,
                                  SECRET_COLLECTION_DEFAULT, label.c_str(), value.value, nullptr,
                                  &error.error);
    if (!stored) return AccessResult::failed(error.text("the Secret Service did not store"));
    return AccessResult::done();
  }

  AccessResult read_secret(std::string_view entry) override {
    ServiceRef service;
    ItemList items;
    if (auto found = open_and_find(entry, true, service, items); found.status != AccessStatus::done)
      return found;
    ValueRef value{secret_item_get_secret(SECRET_ITEM(items.items->data))};
    if (!value.value) return AccessResult::failed("the Secret Service gave no secret");
    gsize length = 0;
    const gchar* data = secret_value_get(value.value, &length);
    return AccessResult::read(std::string(data, length));
  }

  AccessResult delete_secret(std::string_view entry) override {
    ServiceRef service;
    ItemList items;
    if (auto found = open_and_find(entry, false, service, items);
        found.status != AccessStatus::done)
      return found;
    for (GList* node = items.items; node; node = node->next) {
      ErrorHolder error;
      if (!secret_item_delete_sync(SECRET_ITEM(node->data), nullptr, &error.error))
        return AccessResult::failed(error.text("the Secret Service did not delete"));
    }
    return AccessResult::done();
  }
};

}  // namespace

std::string secret_item_label(std::string_view entry) {
  return "Vantorel: " + std::string(entry);
}

std::shared_ptr<CredentialAccess> secret_service_access() {
  static const std::shared_ptr<CredentialAccess> access = std::make_shared<SecretServiceAccess>();
  return access;
}

}  // namespace vnt::credentials
