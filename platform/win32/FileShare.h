// Exclusive access to a file, as Windows grants it with a share mode of 0.
//
// Linux has no share modes; the counterpart used here is an exclusive
// advisory lock (flock): TryOpenFileExclusively opens the file for reading
// and writing and takes the lock without waiting, and fails while any other
// opener (this process or another) holds a lock on the file, or when the file
// cannot be opened. The file is closed again at once. Thread-safe; nothing
// throws.
#pragma once

bool TryOpenFileExclusively(const wchar_t* path);
