#pragma once
// The allocator policy of a process that heals meshes. The healing road
// builds and drops large arrays phase after phase (volumes, edge tables,
// octrees, meshes of millions of triangles); by default the C library gives
// each block above 128 KiB its own fresh mapping and returns it to the system
// when it is freed, so every phase pays again for the first touch of every
// page. KeepFreedMemoryForReuse makes blocks up to 32 MiB come from the heap
// and keeps freed heap memory in the process, to be handed out again without
// new page faults. The peak memory is unchanged (it is reached while the
// memory is in use); what is freed stays counted until the process ends.
//
// Call once from main, before the work starts; it changes only the C
// library's thresholds (settings it refuses are left as they were).

void KeepFreedMemoryForReuse();
