// TemporaryFiles: the files a writer makes beside its target and renames into
// place once complete (ReplacingFile, the registry's store, the settings
// file). The process keeps a list of those that exist, so that a run stopped
// from outside (StopSignals.h) removes every one of them before it ends and
// no half-written file outlives it.
//
// Paths are narrow (any bytes, passed to the system as they are). Every
// function may be called from any thread; none throws except std::bad_alloc.
// Once RemoveAllTemporaryFiles has run, the process is stopping: no new
// temporary file is made and none is renamed into place any more (the calls
// fail with ECANCELED), so nothing the stop removed comes back and no output
// appears after it.
#pragma once

#include <string>

// mkostemp(pattern, flags) with the made file listed: the file descriptor,
// or -1 with errno set (pattern then unchanged).
int MakeTemporaryFile(std::string& pattern, int flags);

// Renames a listed temporary file over its target and drops it from the
// list: 0, or the error (errno) of the rename; the file is then still
// listed (the caller removes it).
int RenameTemporaryFile(const std::string& temporary, const std::string& target);

// Removes a listed temporary file and drops it from the list.
void RemoveTemporaryFile(const std::string& temporary);

// Removes every listed file and marks the process as stopping (see above).
// Returns how many files it removed.
int RemoveAllTemporaryFiles();
