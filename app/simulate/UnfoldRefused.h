#pragma once
// The texts of the mesh unfolding and the exception that carries a refusal
// up to the command, which shows its text; a refused mesh is left as it was.

#include <stdexcept>
#include <string>

namespace UnfoldText {
inline constexpr wchar_t kShowOneMesh[] = L"展開するメッシュを１つだけ表示して下さい";
inline constexpr wchar_t kNoTriangles[] = L"展開するメッシュに三角形がありません";
inline constexpr wchar_t kBadIndex[] = L"展開するメッシュの頂点番号が範囲外です";
inline constexpr wchar_t kUnusedVertex[] = L"展開するメッシュに三角形で使われていない頂点があります";
inline constexpr wchar_t kClosed[] = L"展開するメッシュに境界がありません（閉じたメッシュは展開できません）";
inline constexpr wchar_t kNotOneLoop[] = L"展開するメッシュの境界が１つのループになっていません";
inline constexpr wchar_t kNotOriented[] =
    L"展開するメッシュの三角形の向きが揃っていないか、非多様体の頂点があります";
inline constexpr wchar_t kDegenerate[] = L"展開するメッシュに面積のない三角形だけで囲まれた頂点があります";
inline constexpr wchar_t kNotConverged[] = L"展開の連立方程式が収束しませんでした";
} // namespace UnfoldText

class UnfoldRefused : public std::runtime_error
{
public:
    explicit UnfoldRefused(std::wstring message) : std::runtime_error("unfold refused"), m_message(std::move(message))
    {
    }
    const std::wstring& Message() const { return m_message; }

private:
    std::wstring m_message;
};
