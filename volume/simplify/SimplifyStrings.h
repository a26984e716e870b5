// String-table entries of the mesh reduction's texts.
#pragma once

#include "platform/win32/WinTypes.h"

namespace VyDicom {

inline constexpr UINT IDS_SIMPLIFY_CANNOT = 1023;    // "これ以上簡略化できません" / "Cannot simplify."
inline constexpr UINT IDS_SIMPLIFY_PREPARING = 1024; // "準備中..." / "Preparing..."
inline constexpr UINT IDS_SIMPLIFY_EXECUTING = 1025; // "実行中..." / "Executing..."
inline constexpr UINT IDS_SIMPLIFY_FINALIZING = 1026; // "終了中..." / "Finalizing..."
inline constexpr UINT IDS_SIMPLIFY_TITLE = 1027;     // "ポリゴン簡略化" / "Polygon Reduction"

} // namespace VyDicom
