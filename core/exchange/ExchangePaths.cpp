/*
 * Classifies and joins scene file paths purely as text, accepting both slash styles whatever the
 * platform, and always joins with forward slashes.
 */
#include "core/exchange/ExchangePaths.h"

#include <vector>

namespace Vy {

bool IsRelativeScenePath(const std::wstring& path)
{
    if (path.empty())
        return true;
    if (path[0] == L'/' || path[0] == L'\\')
        return false;
    const bool drive = path.size() >= 2 && path[1] == L':' &&
                       ((path[0] >= L'A' && path[0] <= L'Z') || (path[0] >= L'a' && path[0] <= L'z'));
    return !drive;
}

std::wstring CombineWithFileFolder(const std::wstring& file, const std::wstring& relative)
{
    std::wstring joined = file;
    const size_t slash = joined.find_last_of(L"/\\");
    // The slash stays with the folder, so `relative` can be appended directly; a file name without
    // a folder contributes nothing.
    joined = slash == std::wstring::npos ? std::wstring() : joined.substr(0, slash + 1);
    joined += relative;
    for (wchar_t& c : joined)
        if (c == L'\\')
            c = L'/';

    const bool absolute = !joined.empty() && joined[0] == L'/';
    std::vector<std::wstring> parts;
    size_t begin = 0;
    while (begin <= joined.size())
    {
        size_t end = joined.find(L'/', begin);
        if (end == std::wstring::npos)
            end = joined.size();
        const std::wstring part = joined.substr(begin, end - begin);
        if (part == L"..")
        {
            // A ".." cancels the step before it. With none left it is dropped under a root but
            // kept in a relative path: "a/../../b" becomes "../b", while "/../b" becomes "/b".
            if (!parts.empty() && parts.back() != L"..")
                parts.pop_back();
            else if (!absolute)
                parts.push_back(part);
        }
        else if (!part.empty() && part != L".")
            parts.push_back(part);
        // When no slash is left, `end` is the text's length, so this steps past it and ends the
        // loop, even for an empty text.
        begin = end + 1;
    }
    std::wstring result = absolute ? L"/" : L"";
    for (size_t i = 0; i < parts.size(); ++i)
    {
        if (i > 0)
            result += L'/';
        result += parts[i];
    }
    return result;
}

} // namespace Vy
