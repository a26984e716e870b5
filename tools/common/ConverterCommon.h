// What both converters share: their arguments, exit codes, the progress
// record they report to, file patterns and the list files they write.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Vy {
template <class T>
class SharedMemory;
}
namespace VyDicom {
struct SharedMemData;
}

namespace Converter {

enum ExitCode : int
{
    kExitOk = 0,
    kExitBadArguments = 1,
    kExitNoDicomFiles = 2,
    kExitNoSuchGroup = 3,
    kExitCancelled = 4,
    kExitWriteFailed = 5,
    kExitCannotDecode = 6,
    kExitNoMesh = 7,
    kExitOutOfMemory = 8,
    kExitBadScale = 9
};

// Runs a converter's main work; an allocation that fails anywhere in it
// becomes kExitOutOfMemory with a message on standard error that names the
// program, instead of an abort.
int RunReportingAllocationFailure(const char* program, int (*run)(int, char**), int argc, char** argv);

// "pattern -name=value -flag ...": the first argument that does not begin
// with '-' is the file pattern; every other is an option (the value is what
// follows the first '=', empty without one).
struct Arguments
{
    std::string pattern;
    std::map<std::string, std::string> options;

    // False (with the reason) for no pattern, two patterns, an option not in
    // `known` or one given twice.
    bool Parse(int argc, char** argv, const std::vector<std::string>& known, std::string& error);
    bool Has(const std::string& name) const { return options.count(name) != 0; }
    std::optional<std::string> Get(const std::string& name) const;
};

// A whole int (optional sign), or nothing.
std::optional<int> ParseInt(const std::string& text);
// A number as the program writes it ("%.17g", "nan", "infinity"), or nothing.
std::optional<double> ParseDouble(const std::string& text);

// The files a pattern names, sorted by path: "folder/*.*" every regular file
// directly in the folder (with or without an extension); another pattern
// with '*' or '?' in its last element the regular files whose names match
// it; a folder all its regular files; otherwise the file itself.
std::vector<std::string> ExpandFilePattern(const std::string& pattern);

// The progress record of the running program, when it made one (opened,
// never created): the one named by "-progress=<name>", or the protocol's
// fixed name without it. Locks wait at most 100 ms; a lock that times out
// skips the update. Thread: the converter's main thread.
class Progress
{
public:
    explicit Progress(const std::string& recordName = {});
    ~Progress();
    void SetTotal(int total);
    // One more step done; false when the program asked to stop.
    bool Advance();
    bool IsCancelled();

private:
    std::shared_ptr<Vy::SharedMemory<VyDicom::SharedMemData>> m_record;
    int m_current = 0;
    int m_total = 0;
};

// A field of a list file: line ends dropped, '"' made '\'', quoted when it
// holds a comma.
std::string CsvField(const std::string& text);
// Writes the rows, each field followed by a comma (so every row ends with an
// empty last field), lines ended by CR LF, all or nothing; false when the
// file cannot be written completely (what stood there then stays).
bool WriteCsv(const std::string& path, const std::vector<std::vector<std::string>>& rows);

} // namespace Converter
