#pragma once
// LoadRegularFile: the whole content of a regular file (opened for reading
// without denying others access), read in pieces of at most 1 GiB so that
// files beyond 4 GiB are read too. False when the path is null or names no
// regular file (a FIFO, a device, a folder), or when opening, reading or
// allocating fails; never throws. Any thread may call it.

#include <vector>

namespace Vy {

bool LoadRegularFile(const wchar_t* path, std::vector<char>& bytes);

} // namespace Vy
