/*
 * Registers the English and Japanese message texts of the volume import when the program's static
 * objects are initialised, before any code asks for them by ID in the normal run. The work is done
 * by a lambda that initialises a file-local constant: it builds one table for each language and
 * hands both to the string registry, so there is no setup function to call. Code elsewhere reaches
 * the texts through the IDs in the header, not through this file. The order of static
 * initialisation between source files is not fixed, so another static initialiser must not count
 * on these texts being there. Nothing here has external linkage, so a linker taking this object
 * from a static library needs to be told to keep it.
 */
#include "volume/import/DicomStrings.h"

#include "core/base/StringUtil.h"

namespace VyDicom {

namespace {

// The volume import's entries of the volume library's string tables.
[[maybe_unused]] const bool g_importTextsRegistered = [] {
    // Each entry ties an ID to its text, and the array takes its length from the list. A text with
    // placeholders is a contract with the code that formats it: IDS_VOXELS_CLAMPED takes an
    // unsigned 64-bit count and then two ints, so 5, -32768 and 32767 give "5 voxels have values
    // beyond what the volume holds (-32768 to 32767 after rescaling); ...". The limits in the
    // out-of-range texts, such as 1e-06 to 1e+06 mm, are plain words, so a changed limit has to be
    // edited here and in the Japanese table.
    const Vy::ResourceStringEntry english[] = {
        {IDS_SELECT_DICOM_FOLDER, L"Select a folder of DICOM files to import"},
        {IDS_FACET_OPTION_TITLE, L"Options for Facet generation"},
        {IDS_IMPORTING_DICOM, L"Now, importing DICOM files..."},
        {IDS_MISSING_ROWS_TAG, L"Missing rows tag (0028:0010) in the file"},
        {IDS_MISSING_COLUMNS_TAG, L"Missing columns tag (0028:0011) in the file"},
        {IDS_INVALID_POSITION_TAG, L"Invalid value for imagePositionPatient tag (0028:0032) found in the file"},
        {IDS_INVALID_PIXEL_SPACING_TAG, L"Invalid value for pixelSpacing tag (0028:0030) found in the file"},
        {IDS_INVALID_PIXEL_SPACING, L"Invalid value for pixelSpacing found in the file"},
        {IDS_INVALID_ORIENTATION_TAG, L"Invalid value for imageOrientationPatient tag (0020:0037) found in the file"},
        {IDS_INVALID_PIXEL_SIZE, L"Invalid pixel size in the files."},
        {IDS_IRREGULAR_SLICE_GAPS, L"Irregular slice gaps in the files."},
        {IDS_NO_VOXEL_GROUP, L"Missing DICOM files in this group for generating voxels"},
        {IDS_IMPORT_FAILED, L"Fail to import DICOM files"},
        {IDS_CONVERTER_NOT_STARTED, L"The converter cannot be started:"},
        {IDS_CONVERTER_FAILED, L"The converter ended with an error (exit code %d)"},
        {IDS_CONVERTER_OUTPUT_UNREADABLE, L"The converter's output cannot be read"},
        {IDS_CONVERT_TO_VOXEL_FAILED, L"Fail to convert to voxels"},
        {IDS_INVALID_DICOM_TAGS, L"Invalid tags found in DICOM files."},
        {IDS_NO_FACET_GROUP, L"Fail to locate Group of DICOM files"},
        {IDS_OPENGL21_WARNING, L"Attention: display may fail due to the driver not corresponding to OpenGL2.1"},
        {IDS_GROUP_NOT_SELECTED, L"A group not selected."},
        {IDS_GROUP_NOT_FOUND, L"A group not found."},
        {IDS_PIXEL_SPACING_OUT_OF_RANGE,
         L"Value of pixelSpacing tag (0028:0030) out of range (1e-06 to 1e+06 mm) in the file"},
        {IDS_SLICE_GAP_OUT_OF_RANGE,
         L"Slice gap from imagePositionPatient tag (0020:0032) out of range (1e-06 to 1e+06 mm) in the files"},
        {IDS_POSITION_OUT_OF_RANGE,
         L"Value of imagePositionPatient tag (0020:0032) out of range (beyond 1e+15 mm) in the file"},
        {IDS_RESCALE_SLOPE_OUT_OF_RANGE, L"Value of rescaleSlope tag (0028:1053) out of range in the file"},
        {IDS_RESCALE_INTERCEPT_OUT_OF_RANGE, L"Value of rescaleIntercept tag (0028:1052) out of range in the file"},
        {IDS_VOXELS_CLAMPED, L"%llu voxels have values beyond what the volume holds (%d to %d after rescaling); they "
                             L"were set to the nearest of these"},
    };
    const Vy::ResourceStringEntry japanese[] = {
        {IDS_SELECT_DICOM_FOLDER, L"\u8AAD\u307F\u8FBC\u3080DICOM\u30D5\u30A1\u30A4\u30EB\u304C\u3042\u308B\u30D5\u30A9\u30EB\u30C0\u3092\u9078\u629E\u3057\u3066\u4E0B\u3055\u3044"},
        {IDS_FACET_OPTION_TITLE, L"\u30D5\u30A1\u30BB\u30C3\u30C8\u751F\u6210\u30AA\u30D7\u30B7\u30E7\u30F3"},
        {IDS_IMPORTING_DICOM, L"DICOM\u30C7\u30FC\u30BF\u8AAD\u307F\u8FBC\u307F\u4E2D..."},
        {IDS_MISSING_ROWS_TAG, L"rows\u30BF\u30B0(0028:0010)\u304C\u5B58\u5728\u3057\u306A\u3044\u30C7\u30FC\u30BF\u3067\u3059"},
        {IDS_MISSING_COLUMNS_TAG, L"columns\u30BF\u30B0(0028:0011)\u304C\u5B58\u5728\u3057\u306A\u3044\u30C7\u30FC\u30BF\u3067\u3059"},
        {IDS_INVALID_POSITION_TAG, L"imagePositionPatient\u30BF\u30B0(0028:0032)\u304C\u4E0D\u6B63\u306A\u30C7\u30FC\u30BF\u3067\u3059"},
        {IDS_INVALID_PIXEL_SPACING_TAG, L"pixelSpacing\u30BF\u30B0(0028:0030)\u304C\u4E0D\u6B63\u306A\u30C7\u30FC\u30BF\u3067\u3059"},
        {IDS_INVALID_PIXEL_SPACING, L"pixelSpacing\u306E\u5024\u304C\u4E0D\u6B63\u3067\u3059"},
        {IDS_INVALID_ORIENTATION_TAG, L"imageOrientationPatient\u30BF\u30B0(0020:0037)\u306E\u5024\u304C\u4E0D\u6B63\u3067\u3059"},
        {IDS_INVALID_PIXEL_SIZE, L"\u30D4\u30C3\u30C1\u304C\u4E0D\u6B63\u306A\u30C7\u30FC\u30BF\u3067\u3059"},
        {IDS_IRREGULAR_SLICE_GAPS, L"\u753B\u50CF\u9593\u306E\u30D4\u30C3\u30C1\u304C\u4E0D\u898F\u5247\u306A\u30C7\u30FC\u30BF\u3067\u3059"},
        {IDS_NO_VOXEL_GROUP, L"\u30DC\u30AF\u30BB\u30EB\u5316\u53EF\u80FD\u306ADICOM\u30D5\u30A1\u30A4\u30EB\u7FA4\u304C\u5B58\u5728\u3057\u307E\u305B\u3093\u3067\u3057\u305F"},
        {IDS_IMPORT_FAILED, L"DICOM\u306E\u8AAD\u307F\u8FBC\u307F\u306B\u5931\u6557\u3057\u307E\u3057\u305F"},
        {IDS_CONVERTER_NOT_STARTED, L"\u5909\u63DB\u30D7\u30ED\u30B0\u30E9\u30E0\u3092\u8D77\u52D5\u3067\u304D\u307E\u305B\u3093:"},
        {IDS_CONVERTER_FAILED, L"\u5909\u63DB\u30D7\u30ED\u30B0\u30E9\u30E0\u304C\u30A8\u30E9\u30FC\u3067\u7D42\u4E86\u3057\u307E\u3057\u305F (\u7D42\u4E86\u30B3\u30FC\u30C9 %d)"},
        {IDS_CONVERTER_OUTPUT_UNREADABLE, L"\u5909\u63DB\u30D7\u30ED\u30B0\u30E9\u30E0\u306E\u51FA\u529B\u3092\u8AAD\u307F\u8FBC\u3081\u307E\u305B\u3093"},
        {IDS_CONVERT_TO_VOXEL_FAILED, L"\u30DC\u30AF\u30BB\u30EB\u3078\u306E\u5909\u63DB\u306B\u5931\u6557\u3057\u307E\u3057\u305F"},
        {IDS_INVALID_DICOM_TAGS, L"DICOM\u306E\u30BF\u30B0\u304C\u4E0D\u6B63\u3067\u3059"},
        {IDS_NO_FACET_GROUP, L"DICOM\u306E\u30B0\u30EB\u30FC\u30D6\u5206\u3051\u306B\u5931\u6557\u3057\u307E\u3057\u305F"},
        {IDS_OPENGL21_WARNING, L"\u30C7\u30A3\u30B9\u30D7\u30EC\u30A4\u30C9\u30E9\u30A4\u30D0\u304COpenGL2.1\u306B\u5BFE\u5FDC\u3057\u3066\u3044\u306A\u3044\u305F\u3081\u3001\u6B63\u5E38\u52D5\u4F5C\u3057\u306A\u3044\u53EF\u80FD\u6027\u304C\u3042\u308A\u307E\u3059"},
        {IDS_GROUP_NOT_SELECTED, L"\u30B0\u30EB\u30FC\u30D7\u304C\u9078\u629E\u3055\u308C\u3066\u3044\u307E\u305B\u3093"},
        {IDS_GROUP_NOT_FOUND, L"\u30B0\u30EB\u30FC\u30D7\u3092\u53D6\u5F97\u3067\u304D\u307E\u305B\u3093"},
        {IDS_PIXEL_SPACING_OUT_OF_RANGE, L"pixelSpacing\u30BF\u30B0(0028:0030)\u306E\u5024\u304C\u7BC4\u56F2\u5916\u3067\u3059 (1e-06\uFF5E1e+06 mm)"},
        {IDS_SLICE_GAP_OUT_OF_RANGE,
         L"imagePositionPatient\u30BF\u30B0(0020:0032)\u304B\u3089\u6C42\u3081\u305F\u753B\u50CF\u9593\u306E\u30D4\u30C3\u30C1\u304C\u7BC4\u56F2\u5916\u3067\u3059 (1e-06\uFF5E1e+06 mm)"},
        {IDS_POSITION_OUT_OF_RANGE, L"imagePositionPatient\u30BF\u30B0(0020:0032)\u306E\u5024\u304C\u7BC4\u56F2\u5916\u3067\u3059 (1e+15 mm \u8D85)"},
        {IDS_RESCALE_SLOPE_OUT_OF_RANGE, L"rescaleSlope\u30BF\u30B0(0028:1053)\u306E\u5024\u304C\u7BC4\u56F2\u5916\u3067\u3059"},
        {IDS_RESCALE_INTERCEPT_OUT_OF_RANGE, L"rescaleIntercept\u30BF\u30B0(0028:1052)\u306E\u5024\u304C\u7BC4\u56F2\u5916\u3067\u3059"},
        {IDS_VOXELS_CLAMPED,
         L"%llu \u500B\u306E\u30DC\u30AF\u30BB\u30EB\u306E\u5024\u304C\u30DC\u30EA\u30E5\u30FC\u30E0\u306B\u53CE\u307E\u308A\u307E\u305B\u3093 (\u30EA\u30B9\u30B1\u30FC\u30EB\u5F8C %d\uFF5E%d)\u3002\u6700\u3082\u8FD1\u3044\u5024\u306B\u3057\u307E\u3057\u305F"},
    };
    // The array goes in without a count, so adding an entry above needs no change here.
    Vy::RegisterStringTable(L"Vyrenne_Dicom", Vy::ResourceModule::Library, Vy::ResourceLanguage::English, english);
    // Table name and module match the English call; only the language and the array differ, which
    // makes the two tables translations of one set.
    Vy::RegisterStringTable(L"Vyrenne_Dicom", Vy::ResourceModule::Library, Vy::ResourceLanguage::Japanese, japanese);
    // The value only gives the constant something to hold; it does not report how the registration
    // went. An exception leaving the lambda would end the program through std::terminate, because
    // no handler can surround a static initialiser at namespace scope.
    return true;
}();

} // namespace

} // namespace VyDicom
