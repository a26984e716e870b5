/*
 * Registers the polygonisation's progress text, in English and in Japanese, with the string tables
 * during static initialisation, through the initialiser of a constant that nothing reads.
 */
#include "volume/polygonize/PolygonizeStrings.h"

#include "core/base/StringUtil.h"

namespace VyDicom {

namespace {

// The polygonisation's entries of the volume library's string tables.
[[maybe_unused]] const bool g_polygonizeTextsRegistered = [] {
    const Vy::ResourceStringEntry english[] = {
        {IDS_CONVERTING_TO_POLYGON, L"Now, converting to Polygon..."},
    };
    // Written as escapes, so the text does not depend on the source file's encoding.
    const Vy::ResourceStringEntry japanese[] = {
        {IDS_CONVERTING_TO_POLYGON, L"\u30DD\u30EA\u30B4\u30F3\u306B\u5909\u63DB\u4E2D"},
    };
    Vy::RegisterStringTable(L"Vyrenne_Dicom", Vy::ResourceModule::Library, Vy::ResourceLanguage::English, english);
    Vy::RegisterStringTable(L"Vyrenne_Dicom", Vy::ResourceModule::Library, Vy::ResourceLanguage::Japanese, japanese);
    return true;
}();

} // namespace

} // namespace VyDicom
