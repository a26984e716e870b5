/*
 * Runs an outside converter program over a DICOM folder and loads what it writes: CSV lists, raw
 * 16-bit slices or an STL mesh. Each of the four operations at the end makes a private temporary
 * folder, names its output files inside it and hands the arguments to RunConverterProcess, which
 * blocks until the converter ends. After exit code 0 the output must be a plain file in that
 * folder and is parsed before the folder goes away. The latest run's message sits in one global
 * without a lock, so runs have to stay on one thread.
 */
#include "volume/import/SdxWrapper.h"

#include "core/formats/VyxStlImporter.h"
#include "core/base/StringUtil.h"
#include "mesh/VyaMesh.h"
#include "platform/mfc/CString.h"
#include "platform/win32/NamedSharedMemory.h"
#include "platform/win32/Process.h"
#include "platform/win32/TempFolder.h"
#include "ui/ShowProgressDialog.h"
#include "volume/import/SharedMemory.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <stdexcept>
#include <system_error>
#include <thread>

namespace VyDicom {

namespace fs = std::filesystem;

namespace {

fs::path ToPath(const std::wstring& text) { return fs::path(CString(text).ToNativePath()); }

// A private folder for one operation, removed with its content at the end.
class OperationFolder
{
public:
    OperationFolder() : m_path(CreatePrivateTempFolder(L"Sdx")) {}
    ~OperationFolder()
    {
        // The path is empty when the folder could not be made, and then there is nothing to
        // remove. Otherwise this runs on every way out of an operation, so results must be loaded
        // while the object lives.
        if (!m_path.empty())
            RemoveFolderTree(m_path);
    }
    OperationFolder(const OperationFolder&) = delete;
    OperationFolder& operator=(const OperationFolder&) = delete;

    bool IsValid() const { return !m_path.empty(); }
    const std::wstring& Path() const { return m_path; }
    std::wstring File(const wchar_t* name) const { return m_path + L"/" + name; }

    // Whether `path` names a regular file (not a link) directly inside the
    // folder.
    bool HoldsRegularFile(const std::wstring& path) const
    {
        // The path may come from the converter's own list, so its place is checked. Normalizing
        // resolves dots first: with the folder /t/Sdx1, the path /t/Sdx1/../a.raw becomes
        // /t/a.raw, whose parent differs, and is refused.
        const fs::path file = ToPath(path);
        if (!file.is_absolute() || file.lexically_normal().parent_path() != ToPath(m_path).lexically_normal())
            return false;
        // symlink_status looks at the link itself instead of its target, so a link to a file
        // elsewhere fails. A missing file or an error also gives false, since neither has the
        // regular-file type.
        std::error_code ec;
        return fs::is_regular_file(fs::symlink_status(file, ec));
    }

private:
    std::wstring m_path;
};

// Runs a list operation and reads the list it writes.
int RunListOperation(std::vector<std::wstring> arguments, const OperationFolder& folder, const std::wstring& list,
                     CsvRow& header, std::vector<CsvRow>& rows)
{
    const std::wstring errors = folder.File(L"converter.err");
    const int code = RunConverterProcess(arguments, nullptr, &errors);
    if (code != 0)
        return code;
    std::vector<CsvRow> table;
    // ReadCsvTable succeeds only with at least one row, which makes front() and begin() + 1 valid
    // below. Header and rows are written after all checks, so a failed run leaves the caller's
    // values untouched.
    if (!folder.HoldsRegularFile(list) || !ReadCsvTable(list, table))
        return kSdxUnreadableOutput;
    header = std::move(table.front());
    rows.assign(std::make_move_iterator(table.begin() + 1), std::make_move_iterator(table.end()));
    return kSdxSuccess;
}

// std::stoi's reading of a field (leading blanks and a sign, up to the first
// non-digit); false when it holds no number or one outside int.
bool ReadLeadingInt(const std::wstring& text, int& value)
{
    try {
        value = std::stoi(text);
        return true;
    } catch (const std::logic_error&) {
        return false;
    }
}

// A whole field as a positive int (digits only, optional sign); false
// otherwise.
bool ReadPositiveInt(const std::wstring& text, long long& value)
{
    if (text.empty() || text.size() > 10)
        return false;
    value = 0;
    for (wchar_t c : text) {
        if (c < L'0' || c > L'9')
            return false;
        value = value * 10 + (c - L'0');
    }
    return value > 0;
}

} // namespace

std::wstring ConvertToUnicode(const std::string& text)
{
    return CString::FromNativePath(text).GetString();
}

std::string ConvertToMultiByte(const std::wstring& text)
{
    return CString(text.c_str()).ToNativePath();
}

std::wstring FormatConverterNumber(double value)
{
    if (std::isnan(value))
        return std::signbit(value) ? L"-nan" : L"nan";
    if (std::isinf(value))
        return value < 0 ? L"-infinity" : L"infinity";
    char text[64];
    // Seventeen significant digits are enough for any double to read back as the same value; 0.1
    // becomes 0.10000000000000001.
    std::snprintf(text, sizeof text, "%.*g", 17, value);
    return CString::FromUtf8(text).GetString();
}

std::wstring FormatImageNumbers(const std::vector<int>& numbers)
{
    // The set sorts and drops repeats, so the loop sees ascending values: 7, 2, 1, 3, 4, 2 becomes
    // 1, 2, 3, 4, 7 and gives "1-4,7".
    const std::set<int> sorted(numbers.begin(), numbers.end());
    std::wstring text;
    for (auto it = sorted.begin(); it != sorted.end();) {
        const int first = *it;
        int last = first;
        // Advances the outer iterator to the first number after the run, so the for statement has
        // no step of its own. last + 1 is computed only when a larger number follows, so it cannot
        // overflow.
        while (++it != sorted.end() && *it == last + 1)
            last = *it;
        text += (text.empty() ? L"" : L",") + std::to_wstring(first);
        if (last != first)
            text += L"-" + std::to_wstring(last);
    }
    return text;
}

bool ParseImageNumbers(const std::string& text, size_t limit, std::vector<int>& numbers)
{
    numbers.clear();
    const auto readNumber = [](const std::string& piece, int& value) {
        // Nine digits at most keep std::stoi within int, so it cannot throw here. An empty piece
        // fails, which rejects "", "1,,2", "3-" and "-3".
        if (piece.empty() || piece.size() > 9 || piece.find_first_not_of("0123456789") != std::string::npos)
            return false;
        value = std::stoi(piece);
        return value >= 1;
    };
    size_t start = 0;
    while (true) {
        const size_t end = text.find(',', start);
        const std::string piece = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        const size_t dash = piece.find('-');
        int first = 0, last = 0;
        // Without a dash both ends read the whole piece, so "7" is the run 7 to 7. The last test
        // bounds a run before it is expanded: "1-4,7" passes with limit 5 (3 < 5, then 0 < 1) and
        // fails with limit 4 (0 >= 0). Repeats count toward the limit, as they are removed at the
        // end.
        if (!readNumber(piece.substr(0, dash), first) ||
            !readNumber(dash == std::string::npos ? piece : piece.substr(dash + 1), last) || last < first ||
            static_cast<size_t>(last - first) >= limit - std::min(limit, numbers.size()))
            return false;
        for (int n = first; n <= last; ++n)
            numbers.push_back(n);
        if (end == std::string::npos) {
            std::sort(numbers.begin(), numbers.end());
            numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
            return true;
        }
        start = end + 1;
    }
}

std::wstring DicomFolderPattern(const std::wstring& folder)
{
    if (folder.empty())
        return L"*.*";
    return folder.back() == L'/' ? folder + L"*.*" : folder + L"/*.*";
}

int FindValueColumn(const CsvRow& header, const std::wstring& name)
{
    // Writing the bound as i + 1 < size skips the last column and also holds for an empty header,
    // where size - 1 would wrap around. Of equal names the first wins.
    for (size_t i = 0; i + 1 < header.size(); ++i)
        if (header[i] == name)
            return static_cast<int>(i);
    return -1;
}

CsvRow SplitCsvLine(const std::wstring& line)
{
    CsvRow fields;
    std::wstring field;
    bool quoted = false;
    // Quotes switch the meaning of commas and are dropped: a,"b,c",d gives the three fields a and
    // b,c and d. The quoting state starts anew with each line, so a field cannot span lines.
    for (wchar_t c : line) {
        if (c == L'"') {
            quoted = !quoted;
        } else if (c == L',' && !quoted) {
            fields.push_back(std::move(field));
            field.clear();
        } else {
            field += c;
        }
    }
    fields.push_back(std::move(field));
    return fields;
}

bool ReadCsvTable(const std::wstring& path, std::vector<CsvRow>& rows)
{
    std::ifstream in(ToPath(path), std::ios::binary);
    if (!in)
        return false;
    std::string line;
    bool any = false;
    while (std::getline(in, line)) {
        any = true;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty())
            continue;
        rows.push_back(SplitCsvLine(CString::FromUtf8(line).GetString()));
        // Equal widths let callers index every row with a column found in the header.
        if (rows.size() >= 2 && rows.back().size() != rows.front().size())
            return false;
    }
    if (in.bad())
        return false;
    return any && !rows.empty();
}

namespace {

// Cleared when a run starts and filled when a converter with an error file ends by itself; after a
// forced end it stays empty.
std::wstring g_lastConverterMessage;

// The last line of text in the file, without its line end; empty when none.
std::wstring LastLineOf(const std::wstring& path)
{
    std::ifstream in(CString(path).ToNativePath(), std::ios::binary);
    std::string line, last;
    while (std::getline(in, line)) {
        while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
            line.pop_back();
        if (!line.empty())
            last = line;
    }
    return ConvertToUnicode(last);
}

} // namespace

std::wstring LastConverterMessage()
{
    return g_lastConverterMessage;
}

int RunConverterProcess(const std::vector<std::wstring>& arguments, VyUI::ShowProgressDialog* dialog,
                        const std::wstring* errorFile)
{
    g_lastConverterMessage.clear();
    if (arguments.empty())
        return kSdxNotStarted;
    // The record belongs to this run alone, under a name no other run has
    // (the converter learns it from "-progress="): made fresh before the
    // converter starts and removed when the run ends, so a Stop here never
    // reaches another run's converter.
    const std::string recordName = NewConverterRecordName();
    const std::shared_ptr<Vy::SharedMemory<SharedMemData>> record =
        OpenConverterSharedMemory(true, sizeof(SharedMemData), recordName);
    if (dialog)
        dialog->SetProgressParam(0, 100);

    // argv holds pointers into these strings, so withRecord must keep its size and content until
    // the converter is started.
    std::vector<std::wstring> withRecord = arguments;
    if (record)
        withRecord.push_back(std::wstring(L"-progress=") + CString::FromUtf8(recordName).GetString());
    std::vector<const wchar_t*> argv;
    for (const std::wstring& argument : withRecord)
        argv.push_back(argument.c_str());
    argv.push_back(nullptr);
    const std::intptr_t process =
        errorFile ? SpawnWithErrorFile(argv.data(), *errorFile) : _wspawnvp(_P_NOWAIT, argv[0], argv.data());
    if (process <= 0)
        return kSdxNotStarted;

    std::optional<std::chrono::steady_clock::time_point> stopped;
    for (;;) {
        int exitCode = 0;
        const ProcessWaitResult state = TryWaitProcess(process, &exitCode);
        if (state == ProcessEnded) {
            if (errorFile)
                g_lastConverterMessage = LastLineOf(*errorFile);
            return exitCode;
        }
        if (state == ProcessWaitFailed)
            return kSdxNotStarted;
        if (record && dialog) {
            // A lock that times out (a converter that died holding it) skips
            // this pass.
            if (const auto access = record->Lock(kRecordLockTimeout)) {
                const int32_t current = (*access)->current;
                const int32_t total = (*access)->total;
                // A fresh record has total 0, which leaves the bar alone. Negative values are kept
                // out because the casts would turn them into huge unsigned ones.
                if (current >= 0 && total > 0)
                    dialog->SetProgressParam(static_cast<uint64_t>(current), static_cast<uint64_t>(total));
                if (dialog->IsStopButtonPushed())
                    (*access)->cancel = 1;
            }
        }
        if (dialog && dialog->IsStopButtonPushed()) {
            // A converter that goes on after Stop (hung, or deaf to its
            // record) would keep the program waiting as long as it runs.
            const auto now = std::chrono::steady_clock::now();
            // The first pass that sees Stop just notes the time; from kStopGrace on, each pass
            // tries to end the converter until that works. This needs no record, so it also covers
            // a run that has none.
            if (!stopped)
                stopped = now;
            else if (now - *stopped >= kStopGrace && TerminateChildProcess(process)) {
                // Waits for the ended process to collect its exit code. Code 0 would read as
                // success to the callers, so it is turned into kSdxStopped.
                _cwait(&exitCode, process, _WAIT_CHILD);
                return exitCode == 0 ? kSdxStopped : exitCode;
            }
        }
        if (dialog)
            dialog->PumpOwnMessage();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

namespace SdxWrapper {

int ExtractGroup(const wchar_t* converter, const wchar_t* folder, CsvRow& header, std::vector<CsvRow>& rows)
{
    const OperationFolder work;
    if (!work.IsValid())
        return kSdxUnreadableOutput;
    const std::wstring list = work.File(L"groups.txt");
    return RunListOperation({converter ? converter : L"", DicomFolderPattern(folder ? folder : L""),
                             L"-makeGroupList=" + list, L"-allowInvalidHeader"},
                            work, list, header, rows);
}

int ExtractAcquisitionTime(const wchar_t* converter, const wchar_t* folder, int group, CsvRow& header,
                           std::vector<CsvRow>& rows)
{
    const OperationFolder work;
    if (!work.IsValid())
        return kSdxUnreadableOutput;
    const std::wstring list = work.File(L"times.txt");
    return RunListOperation({converter ? converter : L"", DicomFolderPattern(folder ? folder : L""),
                             L"-makeAcquisitionTimeList=" + list, L"-groupNo=" + std::to_wstring(group),
                             L"-allowInvalidHeader"},
                            work, list, header, rows);
}

int ExtractAndLoadRaw(const wchar_t* converter, const wchar_t* medcon, const wchar_t* folder, int group,
                      std::vector<int> imageNumbers, CsvRow& header, std::vector<Sheet>& sheets,
                      VyUI::ShowProgressDialog* dialog)
{
    const OperationFolder work;
    if (!work.IsValid())
        return kSdxUnreadableOutput;
    const std::wstring tags = work.File(L"tags.txt");
    const std::wstring errors = work.File(L"converter.err");
    const int code = RunConverterProcess({converter ? converter : L"", DicomFolderPattern(folder ? folder : L""),
                                          L"-o=" + work.Path(), L"-group=" + std::to_wstring(group),
                                          L"-medcon=" + std::wstring(medcon ? medcon : L""), L"-makeTagList=" + tags,
                                          L"-allowInvalidHeader"},
                                         dialog, &errors);
    // A nonzero code after Stop counts as a stop, whatever its value. A converter that finished
    // with 0 despite Stop still has its result loaded.
    if (code != 0)
        return dialog && dialog->IsStopButtonPushed() ? kSdxStopped : code;

    std::vector<CsvRow> table;
    if (!work.HoldsRegularFile(tags) || !ReadCsvTable(tags, table))
        return kSdxUnreadableOutput;
    header = table.front();

    std::vector<const CsvRow*> chosen;
    if (imageNumbers.empty()) {
        for (size_t i = 1; i < table.size(); ++i)
            chosen.push_back(&table[i]);
    } else {
        constexpr size_t kImageNumberColumn = 15;
        // ReadCsvTable gave every row the header's width, so this one test makes index 15 valid in
        // all rows.
        if (header.size() <= kImageNumberColumn)
            return kSdxUnreadableOutput;
        const std::set<int> wanted(imageNumbers.begin(), imageNumbers.end());
        std::set<int> taken;
        for (size_t i = 1; i < table.size() && taken.size() < wanted.size(); ++i) {
            int number = 0;
            // With 3 and 5 wanted and rows numbered 5, 3, 3, 8, the first two rows are chosen and
            // the scan ends there. The insert has to come last: an unwanted number in taken would
            // end the scan too early.
            if (!ReadLeadingInt(table[i][kImageNumberColumn], number) || !wanted.count(number) ||
                !taken.insert(number).second)
                continue;
            chosen.push_back(&table[i]);
        }
    }

    const int rawColumn = FindValueColumn(header, L"RAWFile");
    if (rawColumn < 0)
        return kSdxNoRawFileColumn;
    // Comes after the column test, so a list without the raw file column is an error even when no
    // row matches. No match by itself is a success.
    if (chosen.empty())
        return kSdxSuccess;
    const int rowsColumn = FindValueColumn(header, L"(0028:0010)");
    const int columnsColumn = FindValueColumn(header, L"(0028:0011)");

    sheets.assign(chosen.size(), Sheet{});
    uintmax_t firstLength = 0;
    for (size_t s = 0; s < chosen.size(); ++s) {
        const CsvRow& row = *chosen[s];
        sheets[s].tags = row;
        const std::wstring& rawFile = row[static_cast<size_t>(rawColumn)];
        if (!work.HoldsRegularFile(rawFile))
            return kSdxBadRawFile;
        std::error_code ec;
        const uintmax_t length = fs::file_size(ToPath(rawFile), ec);
        // Slices consist of 16-bit words and share one size, so an odd or zero length, or one
        // unlike the first slice's, ends the load.
        if (ec || length == 0 || length % 2 != 0 || (s > 0 && length != firstLength))
            return kSdxBadRawFile;
        long long rows = 0, columns = 0;
        // The column tests come first because a missing column is -1, which the cast would make a
        // huge index. 512 rows and 512 columns demand 524288 bytes; where a size is missing or
        // unreadable, just the tests above apply.
        if (rowsColumn >= 0 && columnsColumn >= 0 && ReadPositiveInt(row[static_cast<size_t>(rowsColumn)], rows) &&
            ReadPositiveInt(row[static_cast<size_t>(columnsColumn)], columns) &&
            length != static_cast<uintmax_t>(rows) * static_cast<uintmax_t>(columns) * 2u)
            return kSdxBadRawFile;
        firstLength = s == 0 ? length : firstLength;
        std::ifstream in(ToPath(rawFile), std::ios::binary);
        std::vector<short> pixels(static_cast<size_t>(length / 2));
        if (!in || !in.read(reinterpret_cast<char*>(pixels.data()), static_cast<std::streamsize>(length)))
            return kSdxBadRawFile;
        sheets[s].pixels = std::move(pixels);
    }
    return kSdxSuccess;
}

int ExtractAndLoadMesh(const wchar_t* converter, const wchar_t* medcon, const wchar_t* folder, int group,
                       double threshold, double xyResolution, double zResolution, double gaussianSigma,
                       std::vector<boost::intrusive_ptr<Vy::VyaMesh>>& meshes, VyUI::ShowProgressDialog* dialog,
                       const std::vector<int>& imageNumbers)
{
    const OperationFolder work;
    if (!work.IsValid())
        return kSdxUnreadableOutput;
    const std::wstring stl = work.File(L"mesh.stl");
    std::vector<std::wstring> arguments = {
        converter ? converter : L"", DicomFolderPattern(folder ? folder : L""), L"-o=" + stl,
        L"-t=" + FormatConverterNumber(threshold), L"-dxy=" + FormatConverterNumber(xyResolution),
        L"-dz=" + FormatConverterNumber(zResolution), L"-g=" + FormatConverterNumber(gaussianSigma),
        L"-group=" + std::to_wstring(group), L"-medcon=" + std::wstring(medcon ? medcon : L"")};
    if (!imageNumbers.empty())
        arguments.push_back(L"-images=" + FormatImageNumbers(imageNumbers));
    const std::wstring errors = work.File(L"converter.err");
    const int code = RunConverterProcess(arguments, dialog, &errors);
    if (code != 0)
        return dialog && dialog->IsStopButtonPushed() ? kSdxStopped : code;
    // The importer reads the file by name, so this has to happen before work is destroyed and the
    // folder removed with it.
    if (!work.HoldsRegularFile(stl) || !Vy::VyxStlImporter::ImportSTL(stl.c_str(), meshes))
        return kSdxUnreadableOutput;
    return kSdxSuccess;
}

} // namespace SdxWrapper

} // namespace VyDicom
