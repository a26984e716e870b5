// The converter protocol: running the outside DICOM converters SLICEDUMP
// (group lists, acquisition-time lists, raw slices with a tag list) and
// SLICEHULL (a surface mesh as binary STL) and reading what they leave.
//
// Every operation works in a private temporary folder of its own (mode 0700,
// made fresh, removed with everything in it when the operation ends, also on
// failure, without following any link that the converter may have left
// there). The converter is started with an argument vector, never through a
// shell: paths with blanks, quotes or "$(x)" reach it as given. The DICOM
// folder is passed as folder + "/*.*", which the converters read as every
// regular file of the folder.
//
// Progress and Stop: around every run the program owns a shared record of
// its own (SharedMemory.h), named for that run (NewConverterRecordName) and
// passed to the converter as a last argument "-progress=<name>": it creates
// a zeroed record before the converter starts and removes it when the run
// ends. While
// the converter runs, a progress dialog (when given) is polled every
// millisecond: the record's current and total move the bar, a pressed Stop
// writes 1 into cancel, and each lock waits at most kRecordLockTimeout (a
// pass whose lock times out, e.g. because a crashed converter still holds
// the mutex, skips the record). A converter still running kStopGrace after
// Stop (hung, or deaf to its record) is ended by the program. Runs
// at the same time, of this or another process, each have their own record;
// when none can be made the run goes without progress and Stop (and without
// the "-progress=" argument).
//
// Results of the four operations (out parameters are complete only with 0):
//   0       success;
//   any other exit code of the converter, passed through (0-255, or 128 + N
//           for a converter ended by signal N);
//   -1      (raw, mesh) the converter ended with a nonzero code after Stop;
//   1000    the list, tag list or STL file cannot be read (also when the
//           temporary folder cannot be made);
//   1100    (raw) the tag list has no usable "RAWFile" column;
//   1200    (raw) a slice file is missing, not a regular file inside the
//           operation's folder, or not rows x columns x 2 bytes long (not
//           even and nonzero, or different from the first, when its row
//           gives no sizes);
//   1300    the converter could not be started (or waited for).
//
// List files: rows of comma-separated fields, one per line (CR LF or LF),
// empty lines skipped, a double quote toggling quoting (not part of the
// field), every row with the first row's field count; text is UTF-8.
// Raw slices: 16-bit little-endian words, row after row: signed values, or
// the bits of unsigned ones where the slice's tag-list row gives the pixel
// representation (0028:0103) 0 (the stacking reads them so).
//
// User-interface thread only; nothing throws except std::bad_alloc (a raw
// slice that cannot be held in memory).
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

namespace Vy {
class VyaMesh;
void intrusive_ptr_add_ref(const VyaMesh* mesh);
void intrusive_ptr_release(const VyaMesh* mesh);
}

namespace VyUI {
class ShowProgressDialog;
}

namespace VyDicom {

// Narrow text of the volume library (the system code page, UTF-8) to wide
// text and back, losslessly: paths reach the system byte for byte, also where
// they are not UTF-8 (CString::FromNativePath / ToNativePath: such a byte is
// U+DC80..U+DCFF in wide text).
std::wstring ConvertToUnicode(const std::string& text);
std::string ConvertToMultiByte(const std::wstring& text);

using CsvRow = std::vector<std::wstring>;

// Result codes of the converter operations (see above).
inline constexpr int kSdxSuccess = 0;
inline constexpr int kSdxStopped = -1;
inline constexpr int kSdxUnreadableOutput = 1000;
inline constexpr int kSdxNoRawFileColumn = 1100;
inline constexpr int kSdxBadRawFile = 1200;
inline constexpr int kSdxNotStarted = 1300;

// How long one polling pass waits for the record's mutex.
inline constexpr std::chrono::milliseconds kRecordLockTimeout{50};
// How long a converter may go on after Stop before the program ends it.
inline constexpr std::chrono::seconds kStopGrace{5};

namespace SdxWrapper {

// One slice delivered by the raw converter.
struct Sheet
{
    std::vector<std::wstring> tags; // the slice's row of the tag list
    std::vector<short> pixels;      // its raw pixels, row after row
};

int ExtractGroup(const wchar_t* converter, const wchar_t* folder, CsvRow& header, std::vector<CsvRow>& rows);
int ExtractAcquisitionTime(const wchar_t* converter, const wchar_t* folder, int group, CsvRow& header,
                           std::vector<CsvRow>& rows);
// imageNumbers empty: every slice of the group, in tag-list order. Otherwise
// the rows whose 16th column (index 15) holds one of the numbers, in
// tag-list order; a row whose 16th column is no number, a number not asked
// for, or a number already taken is left out.
int ExtractAndLoadRaw(const wchar_t* converter, const wchar_t* medcon, const wchar_t* folder, int group,
                      std::vector<int> imageNumbers, CsvRow& header, std::vector<Sheet>& sheets,
                      VyUI::ShowProgressDialog* dialog);
// Appends the meshes of the STL file. imageNumbers empty: the mesh of every
// slice of the group; otherwise of the slices with these numbers (their
// 1-based places in the group, as the acquisition-time list numbers them),
// passed to the converter as "-images=" + FormatImageNumbers.
int ExtractAndLoadMesh(const wchar_t* converter, const wchar_t* medcon, const wchar_t* folder, int group,
                       double threshold, double xyResolution, double zResolution, double gaussianSigma,
                       std::vector<boost::intrusive_ptr<Vy::VyaMesh>>& meshes, VyUI::ShowProgressDialog* dialog,
                       const std::vector<int>& imageNumbers = {});

} // namespace SdxWrapper

// Runs one converter to its end (arguments[0] is the converter's path) with
// the progress channel above; its exit code, or kSdxNotStarted. With
// errorFile given, the converter's standard error goes to that file, and the
// last line it wrote there becomes LastConverterMessage.
int RunConverterProcess(const std::vector<std::wstring>& arguments, VyUI::ShowProgressDialog* dialog,
                        const std::wstring* errorFile = nullptr);
// The last line that the converter of the last operation wrote on its
// standard error (the converters name the file and the reason there), empty
// when it wrote none. User-interface thread only, as the operations.
std::wstring LastConverterMessage();

// Reads a list file into rows (the first is the header row). False when the
// file cannot be opened, is empty, has no row, or a row's field count
// differs from the first row's.
bool ReadCsvTable(const std::wstring& path, std::vector<CsvRow>& rows);
// Splits one line of a list file into its fields.
CsvRow SplitCsvLine(const std::wstring& line);

// A number as the converters read it: "%.17g" in the C locale, "nan" and
// "infinity" (with a leading '-' when negative) for the others.
std::wstring FormatConverterNumber(double value);
// Image numbers as the mesh converter takes them: ascending, each once,
// runs of consecutive numbers as "first-last", joined by ',' ("1-4,7").
std::wstring FormatImageNumbers(const std::vector<int>& numbers);
// The numbers of such a text (any order, runs and repeats allowed; numbers
// from 1 up), ascending and each once; false for any other text or for
// more than `limit` numbers in all.
bool ParseImageNumbers(const std::string& text, size_t limit, std::vector<int>& numbers);
// The converters' file pattern for a DICOM folder: folder + "/*.*".
std::wstring DicomFolderPattern(const std::wstring& folder);

// The index of the column whose header is exactly `name` and that is not the
// last column (the last column never holds a value); -1 otherwise.
int FindValueColumn(const CsvRow& header, const std::wstring& name);

} // namespace VyDicom
