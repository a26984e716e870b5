// The heading of the notice an import shows after reading a file of which it
// left some content unread (kinds of objects, nodes or element types the
// program does not take), and of the notice an export shows after writing a
// file that cannot hold some of the model's content; the file's name and
// what was left follow it.
#pragma once

namespace Vy {

inline constexpr const wchar_t* kUnreadContentText = L"読み込まなかった内容があります";
inline constexpr const wchar_t* kUnwrittenContentText = L"出力しなかった内容があります";

} // namespace Vy
