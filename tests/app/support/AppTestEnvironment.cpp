// Every app test runs with a settings home of its own, so that registry values
// and settings files of the tests never touch the user's.
#include "tests/support/ConfigHomeEnvironment.h"

namespace {

const auto* const g_environment = ::testing::AddGlobalTestEnvironment(new VyTest::ConfigHomeEnvironment);

} // namespace
