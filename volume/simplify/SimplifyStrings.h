// String-table entries of the mesh reduction's progress texts.
#pragma once

#include "platform/win32/WinTypes.h"

namespace VyDicom {

inline constexpr UINT IDS_SIMPLIFY_PREPARING = 1024; // "準備中..." / "Preparing..."
inline constexpr UINT IDS_SIMPLIFY_EXECUTING = 1025; // "実行中..." / "Executing..."
inline constexpr UINT IDS_SIMPLIFY_FINALIZING = 1026; // "終了中..." / "Finalizing..."

} // namespace VyDicom
