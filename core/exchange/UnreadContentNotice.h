// The heading of the notice an import shows after reading a file of which it
// left some content unread (kinds of objects, nodes or element types the
// program does not take); the file's name and what was left follow it.
#pragma once

namespace Vy {

inline constexpr const wchar_t* kUnreadContentText = L"読み込まなかった内容があります";

} // namespace Vy
