#include "volume/import/DicomText.h"

#include "platform/win32/CodePage.h"
#include "volume/import/SdxWrapper.h"

namespace VyDicom {

namespace {

// The graphic sets of DICOM's Japanese code extensions.
enum class Graphic
{
    Ascii,
    Roman,     // JIS X 0201 Roman: ASCII but for the yen sign and the overline
    Katakana,  // JIS X 0201 katakana, half width
    Kanji,     // JIS X 0208, two bytes
    Supplement // JIS X 0212, two bytes
};

struct Designation
{
    const char* escape;   // after ESC
    bool g1;
    Graphic set;
};

constexpr Designation kDesignations[] = {
    {"(B", false, Graphic::Ascii},   {"(J", false, Graphic::Roman},   {"(I", false, Graphic::Katakana},
    {"$B", false, Graphic::Kanji},   {"$@", false, Graphic::Kanji},   {"$(D", false, Graphic::Supplement},
    {")I", true, Graphic::Katakana},
};

bool IsTwoByte(Graphic set) { return set == Graphic::Kanji || set == Graphic::Supplement; }

bool IsGraphic(unsigned char b) { return b >= 0x21 && b <= 0x7E; }

// One byte of a single-byte G0 set, or the two bytes of a two-byte one, in
// EUC-JP, which holds all of these sets apart.
void AppendEuc(std::string& euc, Graphic set, unsigned char first, unsigned char second)
{
    switch (set) {
    case Graphic::Ascii:
    case Graphic::Roman: euc.push_back(static_cast<char>(first)); break;
    case Graphic::Katakana:
        euc.push_back('\x8E');
        euc.push_back(static_cast<char>(first | 0x80));
        break;
    case Graphic::Supplement: euc.push_back('\x8F'); [[fallthrough]];
    case Graphic::Kanji:
        euc.push_back(static_cast<char>(first | 0x80));
        euc.push_back(static_cast<char>(second | 0x80));
        break;
    }
}

} // namespace

std::wstring DecodeUndeclaredText(const std::string& bytes)
{
    if (std::optional<std::wstring> text = DecodeCodePage(CP_UTF8, bytes))
        return *text;
    if (std::optional<std::wstring> text = DecodeCodePage(kJapaneseCodePage, bytes))
        return *text;
    return ConvertToUnicode(bytes);
}

std::optional<std::wstring> DecodeIso2022Japanese(const std::string& bytes, const std::vector<std::string>& terms)
{
    // The first term sets what a value starts with; "ISO 2022 IR 13" there
    // puts JIS X 0201 in both halves.
    Graphic initialG0 = Graphic::Ascii;
    bool initialKatakanaInG1 = false;
    for (size_t t = 0; t < terms.size(); ++t) {
        const std::string& term = terms[t];
        if (term == "ISO 2022 IR 13" || term == "ISO_IR 13") {
            if (t == 0) {
                initialG0 = Graphic::Roman;
                initialKatakanaInG1 = true;
            }
        } else if (!term.empty() && term != "ISO 2022 IR 6" && term != "ISO 2022 IR 87" && term != "ISO 2022 IR 159") {
            return std::nullopt;
        }
    }
    Graphic g0 = initialG0;
    bool katakanaInG1 = initialKatakanaInG1;
    std::string euc;
    for (size_t i = 0; i < bytes.size();) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (b == 0x1B) {
            const Designation* found = nullptr;
            for (const Designation& d : kDesignations)
                if (bytes.compare(i + 1, std::char_traits<char>::length(d.escape), d.escape) == 0)
                    found = &d;
            if (!found)
                return std::nullopt;
            if (found->g1)
                katakanaInG1 = true;
            else
                g0 = found->set;
            i += 1 + std::char_traits<char>::length(found->escape);
            continue;
        }
        if (b >= 0x80) {
            if (!katakanaInG1 || b < 0xA1 || b > 0xDF)
                return std::nullopt;
            euc.push_back('\x8E');
            euc.push_back(static_cast<char>(b));
            ++i;
            continue;
        }
        if (!IsGraphic(b)) {
            // Space and controls; a control ends what the escapes set.
            euc.push_back(static_cast<char>(b));
            if (b != 0x20) {
                g0 = initialG0;
                katakanaInG1 = initialKatakanaInG1;
            }
            ++i;
            continue;
        }
        if (IsTwoByte(g0)) {
            if (i + 1 >= bytes.size() || !IsGraphic(static_cast<unsigned char>(bytes[i + 1])))
                return std::nullopt;
            AppendEuc(euc, g0, b, static_cast<unsigned char>(bytes[i + 1]));
            i += 2;
            continue;
        }
        AppendEuc(euc, g0, b, 0);
        // The delimiters of a person's name return to the start's sets (in
        // the other sets these bytes are characters or halves of them).
        if ((g0 == Graphic::Ascii || g0 == Graphic::Roman) && (b == '^' || b == '=' || b == '\\')) {
            g0 = initialG0;
            katakanaInG1 = initialKatakanaInG1;
        }
        ++i;
    }
    return DecodeCodePage(kEucJapaneseCodePage, euc);
}

} // namespace VyDicom
