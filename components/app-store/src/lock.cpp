#include <exception>

#include "app_db_internal.h"
#include "vantorel/git-domain/git-domain.h"
#include "vantorel/log/log.h"

namespace vnt::store {

Result<AppDbGuard> lock_app_db(const AppStore& store) {
  SharedConnection* shared = store.connection.get();
  if (!shared) return store_error("app.db connection is not open");
  shared->mutex.lock();
  if (shared->poisoned) {
    shared->mutex.unlock();
    return store_error("app.db connection lock poisoned");
  }
  return AppDbGuard(shared, std::uncaught_exceptions());
}

AppDbGuard::AppDbGuard(AppDbGuard&& other) noexcept
    : shared_(std::exchange(other.shared_, nullptr)),
      exceptions_at_entry_(other.exceptions_at_entry_) {}

AppDbGuard::~AppDbGuard() {
  if (!shared_) return;
  bool abandoned = std::uncaught_exceptions() > exceptions_at_entry_;
  // Every unit of work ends its own transaction; one still open means its holder could
  // neither finish nor undo it, and the next holder must not build on it.
  if (shared_->connection.in_transaction()) {
    if (auto rolled_back = shared_->connection.execute_batch("ROLLBACK"); !rolled_back)
      vnt::log::warn("app_store",
                     "rollback of an abandoned transaction failed: " + rolled_back.error().message);
    abandoned = true;
  }
  if (abandoned) shared_->poisoned = true;
  shared_->mutex.unlock();
}

Connection& AppDbGuard::connection() { return shared_->connection; }

void AppDbGuard::mark_poisoned() { shared_->poisoned = true; }

}  // namespace vnt::store
