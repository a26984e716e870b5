#include "core/base/UserText.h"

#include "core/base/StringUtil.h"

#include <cstring>
#include <iterator>

namespace Vy {

namespace {

struct Translation
{
    const char* library;
    const wchar_t* user;
};

// The English texts of the mesh checks and the loop envelope that reach the
// user.
constexpr Translation kTranslations[] = {
    {"vertex index out of range", L"頂点の数を超える頂点番号を持つ三角形があります"},
    {"normal index out of range", L"法線の数を超える法線番号を持つ三角形があります"},
    {"normal array not found", L"法線がありません"},
    {"normal vertex index array not found", L"頂点ごとの法線番号がありません"},
    {"normal index and vertex index is not same", L"法線番号が頂点番号と一致しません"},
    // The envelope of the 2-D simulation.
    {"the loop has fewer than three corners", L"ループに角が 3 つありません"},
};

} // namespace

std::wstring UserText(const char* what)
{
    if (!what)
        return std::wstring();
    for (const Translation& t : kTranslations)
        if (std::strcmp(what, t.library) == 0)
            return t.user;
    std::wstring text;
    if (!ConvertMBS2Unicode(what, text))
        text.clear();
    return text;
}

} // namespace Vy
