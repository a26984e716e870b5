#include "app/heal/HealMemory.h"

#include <climits>
#include <malloc.h>

void KeepFreedMemoryForReuse()
{
    // 32 MiB is the largest threshold the allocator accepts on 64-bit
    // systems; larger blocks stay separate mappings.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, INT_MAX);
}
