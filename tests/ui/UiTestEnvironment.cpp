// The user-interface tests keep their registry values in a folder of their
// own, removed at the end.
#include "tests/support/ConfigHomeEnvironment.h"

namespace {

[[maybe_unused]] ::testing::Environment* const g_environment =
    ::testing::AddGlobalTestEnvironment(new VyTest::ConfigHomeEnvironment);

} // namespace
