#include "app/heal/GraphicsWarmUp.h"

#include <cstdlib>

void RasteriseInTheDrawingThreads()
{
    // The last argument 0 leaves a value the user has set.
    setenv("LP_NUM_THREADS", "0", 0);
}
