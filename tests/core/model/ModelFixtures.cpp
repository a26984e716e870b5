/*
 * Defines the runtime class data that the header declares for two shapes.
 */
#include "tests/core/model/ModelFixtures.h"

namespace Vy::Test {

IMPLEMENT_DYNCREATE(UncopiedShape, VymShape)
IMPLEMENT_DYNCREATE(FailingCopyShape, VymShape)

} // namespace Vy::Test
