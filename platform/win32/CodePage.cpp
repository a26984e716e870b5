#include "platform/win32/CodePage.h"

#include <cerrno>
#include <iconv.h>
#include <memory>

namespace {

// The C library's name of a code page, or null.
const char* CharsetOf(UINT codePage)
{
    switch (codePage) {
    case CP_UTF8: return "UTF-8";
    case kJapaneseCodePage: return "CP932";
    case kEucJapaneseCodePage: return "EUC-JP";
    default: return nullptr;
    }
}

} // namespace

std::optional<std::wstring> DecodeCodePage(UINT codePage, std::string_view bytes)
{
    const char* charset = CharsetOf(codePage);
    if (!charset)
        return std::nullopt;
    const iconv_t handle = iconv_open("WCHAR_T", charset);
    if (handle == reinterpret_cast<iconv_t>(-1))
        return std::nullopt;
    const std::unique_ptr<void, int (*)(iconv_t)> closer(handle, &iconv_close);
    // No sequence of these code pages gives more characters than bytes.
    std::wstring text(bytes.size(), L'\0');
    char* in = const_cast<char*>(bytes.data());
    size_t inLeft = bytes.size();
    char* out = reinterpret_cast<char*>(text.data());
    size_t outLeft = text.size() * sizeof(wchar_t);
    if (iconv(handle, &in, &inLeft, &out, &outLeft) == static_cast<size_t>(-1) || inLeft != 0)
        return std::nullopt;   // EILSEQ (invalid) or EINVAL (a sequence cut off at the end)
    if (iconv(handle, nullptr, nullptr, &out, &outLeft) == static_cast<size_t>(-1))
        return std::nullopt;
    text.resize(text.size() - outLeft / sizeof(wchar_t));
    return text;
}
