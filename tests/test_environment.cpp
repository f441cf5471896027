// tests/test_environment.cpp: a test program started by hand gets the environment ctest gives it, so
// running one binary or one test directly behaves as in the suite; values already set are kept.
#include <cstdlib>

namespace {
const bool s_environment_set = [] {
  setenv("QV_UPDATE_CHECK", "0", 0);  // no test reads the real release feed
#ifdef QUENLOR_TEST_WORLD_DISC
  setenv("QV_TEST_DISC_DATA", qvtest_world_disc_data_file(), 0);  // the synthetic world's disc layout
#endif
  return true;
}();
}  // namespace
