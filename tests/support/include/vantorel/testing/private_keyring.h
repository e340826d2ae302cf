// A desktop secret store of the test's own: a session bus that starts no service on demand
// and an unlocked gnome-keyring-daemon on it, both children of the test and stopped when it
// goes, so that no secret a test stores reaches the user's keyring. A program reaches it only
// through the bus address it is given.
#pragma once

#include <sys/types.h>

#include <string>

#include "vantorel/testing/testing.h"

namespace vnt::testing {

class PrivateKeyring {
 public:
  PrivateKeyring();
  ~PrivateKeyring();
  PrivateKeyring(const PrivateKeyring&) = delete;
  PrivateKeyring& operator=(const PrivateKeyring&) = delete;

  // Whether the keyring serves on the bus; false when this machine cannot run it.
  bool ready() const { return !address_.empty(); }
  // The bus's address, empty unless ready.
  const std::string& address() const { return address_; }

 private:
  bool start_keyring(const std::string& address);

  TempDir dir_;
  std::string address_;
  pid_t bus_pid_ = -1;
  pid_t keyring_pid_ = -1;
};

}  // namespace vnt::testing
