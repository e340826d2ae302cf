// The test programs' main: every test runs with a private HOME and configuration folders, so
// the developer's own Git configuration cannot change what the tests see.
#include <cstdlib>

#include <gmock/gmock.h>

#include "vantorel/testing/helper_process.h"
#include "vantorel/testing/testing.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleMock(&argc, argv);
  // A helper process keeps the private folders of the test that started it: it may be killed,
  // which would leave a folder of its own behind.
  if (vnt::testing::helper_role()) return RUN_ALL_TESTS();
  static vnt::testing::TempDir home;
  ::setenv("HOME", home.path().c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", (home.path() / ".config").c_str(), 1);
  ::setenv("XDG_DATA_HOME", (home.path() / ".local/share").c_str(), 1);
  ::setenv("GIT_CONFIG_NOSYSTEM", "1", 1);
  ::unsetenv("GIT_DIR");
  ::unsetenv("GIT_WORK_TREE");
  ::unsetenv("GIT_INDEX_FILE");
  return RUN_ALL_TESTS();
}
