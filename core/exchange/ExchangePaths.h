#pragma once
// Path helpers of the exchange formats for file names found inside scene
// files (texture images), which may have been written on Windows.
//
// Pure functions on text; they do not touch the file system and never throw
// except std::bad_alloc.

#include <string>

namespace Vy {

// False for a path that names its root: one beginning with '/' or '\', or
// with a drive letter and ':'; true otherwise (also for an empty text).
bool IsRelativeScenePath(const std::wstring& path);

// `relative` taken relative to the folder of the file `file`: the folder,
// then `relative` with every '\' read as '/', joined and with "." and ".."
// steps resolved lexically (a ".." at the root stays at the root).
std::wstring CombineWithFileFolder(const std::wstring& file, const std::wstring& relative);

} // namespace Vy
