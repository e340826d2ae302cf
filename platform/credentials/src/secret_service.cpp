#include "vantorel/credentials/secret_service.h"

// The path-level calls (search, unlock and read by D-Bus path) are in the part of libsecret's
// API it marks as subject to change; they have stood since 0.7.
#define SECRET_API_SUBJECT_TO_CHANGE
#include <libsecret/secret.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "vantorel/credentials/bounded_access.h"

namespace vnt::credentials {
namespace {

// A cancellable that is cancelled once `limit` has passed, unless the call it serves ended
// first: an unlock prompt that never comes (no prompter, nobody at the screen) then ends the
// call instead of keeping it, and its entry, busy for ever.
class CancelAfter {
 public:
  explicit CancelAfter(std::chrono::milliseconds limit)
      : cancellable_(g_cancellable_new()), timer_([this, limit] {
          std::unique_lock lock(mutex_);
          if (!ended_.wait_for(lock, limit, [this] { return done_; }))
            g_cancellable_cancel(cancellable_);
        }) {}
  ~CancelAfter() {
    {
      std::lock_guard lock(mutex_);
      done_ = true;
    }
    ended_.notify_all();
    timer_.join();
    g_object_unref(cancellable_);
  }
  CancelAfter(const CancelAfter&) = delete;
  CancelAfter& operator=(const CancelAfter&) = delete;
  GCancellable* get() const { return cancellable_; }

 private:
  GCancellable* cancellable_;
  std::mutex mutex_;
  std::condition_variable ended_;
  bool done_ = false;
  std::thread timer_;
};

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
AccessResult find_items(SecretService* service, const std::string& entry,
                        std::chrono::milliseconds unlock_limit, ItemList& out) {
  ErrorHolder error;
  Attributes attributes(entry);
  const int flags = SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK;
  CancelAfter bound(unlock_limit);
  out.items = secret_service_search_sync(service, credential_schema(), attributes.table,
                                         static_cast<SecretSearchFlags>(flags), bound.get(),
                                         &error.error);
  if (g_cancellable_is_cancelled(bound.get()))
    return AccessResult::timed_out("the unlock prompt did not come within the time limit");
  if (error.error) return AccessResult::failed(error.text("cannot search the Secret Service"));
  if (!out.items) return AccessResult::no_entry();
  for (GList* node = out.items; node; node = node->next) {
    if (secret_item_get_locked(SECRET_ITEM(node->data)))
      return AccessResult::failed("the keyring holding the entry stays locked");
  }
  return AccessResult::done();
}

struct PathList {
  gchar** paths = nullptr;
  ~PathList() { g_strfreev(paths); }
  bool empty() const { return !paths || !paths[0]; }
  std::size_t size() const { return paths ? g_strv_length(paths) : 0; }
};

// The D-Bus path of the entry's item to read, every item of the entry unlocked first
// (unlocking may prompt); empty when there is none. A locked item left after the unlock is a
// failure, never "no entry". By path, so that no item object is made: a read is one search
// and one secret request on the bus.
AccessResult find_item_path(SecretService* service, const std::string& entry,
                            std::chrono::milliseconds unlock_limit, std::string& out) {
  ErrorHolder error;
  Attributes attributes(entry);
  PathList unlocked;
  PathList locked;
  if (!secret_service_search_for_dbus_paths_sync(service, credential_schema(), attributes.table,
                                                 nullptr, &unlocked.paths, &locked.paths,
                                                 &error.error))
    return AccessResult::failed(error.text("cannot search the Secret Service"));
  if (!locked.empty()) {
    ErrorHolder unlock_error;
    PathList opened;
    CancelAfter bound(unlock_limit);
    const gint count = secret_service_unlock_dbus_paths_sync(
        service, const_cast<const gchar**>(locked.paths), bound.get(), &opened.paths,
        &unlock_error.error);
    if (g_cancellable_is_cancelled(bound.get()))
      return AccessResult::timed_out("the unlock prompt did not come within the time limit");
    if (unlock_error.error)
      return AccessResult::failed(unlock_error.text("cannot search the Secret Service"));
    if (count < 0 || static_cast<std::size_t>(count) < locked.size())
      return AccessResult::failed("the keyring holding the entry stays locked");
  }
  // The unlocked items come first, as a search of items lists them.
  if (!unlocked.empty()) {
    out = unlocked.paths[0];
  } else if (!locked.empty()) {
    out = locked.paths[0];
  } else {
    return AccessResult::no_entry();
  }
  return AccessResult::done();
}

bool usable_name(std::string_view entry) {
  return !entry.empty() && entry.find('\0') == std::string_view::npos;
}

// The service and the entry's items, unlocked.
AccessResult open_and_find(std::string_view entry, std::chrono::milliseconds unlock_limit,
                           ServiceRef& service, ItemList& items) {
  if (!usable_name(entry)) return AccessResult::failed("unusable entry name");
  if (auto opened = open_service(service); opened.status != AccessStatus::done) return opened;
  return find_items(service.service, std::string(entry), unlock_limit, items);
}

class SecretServiceAccess final : public CredentialAccess {
 public:
  explicit SecretServiceAccess(std::chrono::milliseconds unlock_limit)
      : unlock_limit_(unlock_limit) {}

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
    if (!usable_name(entry)) return AccessResult::failed("unusable entry name");
    ServiceRef service;
    if (auto opened = open_service(service); opened.status != AccessStatus::done) return opened;
    std::string path;
    if (auto found = find_item_path(service.service, std::string(entry), unlock_limit_, path);
        found.status != AccessStatus::done)
      return found;
    ErrorHolder error;
    ValueRef value{
        secret_service_get_secret_for_dbus_path_sync(service.service, path.c_str(), nullptr, &error.error)};
    if (!value.value) return AccessResult::failed(error.text("the Secret Service gave no secret"));
    gsize length = 0;
    const gchar* data = secret_value_get(value.value, &length);
    return AccessResult::read(std::string(data, length));
  }

  AccessResult delete_secret(std::string_view entry) override {
    ServiceRef service;
    ItemList items;
    if (auto found = open_and_find(entry, unlock_limit_, service, items);
        found.status != AccessStatus::done)
      return found;
    for (GList* node = items.items; node; node = node->next) {
      ErrorHolder error;
      if (!secret_item_delete_sync(SECRET_ITEM(node->data), nullptr, &error.error))
        return AccessResult::failed(error.text("the Secret Service did not delete"));
    }
    return AccessResult::done();
  }

 private:
  std::chrono::milliseconds unlock_limit_;
};

}  // namespace

std::string secret_item_label(std::string_view entry) {
  return "Vantorel: " + std::string(entry);
}

std::shared_ptr<CredentialAccess> secret_service_access() {
  static const std::shared_ptr<CredentialAccess> access =
      secret_service_access(KEYRING_CALL_LIMIT);
  return access;
}

std::shared_ptr<CredentialAccess> secret_service_access(std::chrono::milliseconds limit) {
  return bounded_access(std::make_shared<SecretServiceAccess>(limit), limit);
}

}  // namespace vnt::credentials
