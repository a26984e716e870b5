// A stand-in converter for the protocol tests: it behaves as the
// environment variable FAKE_CONVERTER_MODE asks (see the modes below) and
// understands the options of SliceDump and SLICEHULL that it needs.
#include "platform/win32/NamedSharedMemory.h"
#include "volume/import/SharedMemory.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>

namespace {

// An unset variable and an empty one both give "", which also avoids building a string from a null
// pointer.
std::string Env(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

// Splits at the first '=': "-progress=abc" gives "progress" with value "abc", and "-x" alone gives
// "x" with an empty value. Arguments without a leading dash are skipped, as is a lone "-". When an
// option is repeated, the last one wins.
std::map<std::string, std::string> Options(int argc, char** argv)
{
    std::map<std::string, std::string> options;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument.size() < 2 || argument[0] != '-')
            continue;
        const size_t equals = argument.find('=');
        options[argument.substr(1, equals == std::string::npos ? std::string::npos : equals - 1)] =
            equals == std::string::npos ? "" : argument.substr(equals + 1);
    }
    return options;
}

// Binary mode keeps the "\r\n" of the lists as given. An existing file is replaced, and a path
// that cannot be opened is ignored silently.
void WriteText(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

// The text with every "{OUT}" replaced by the output folder.
std::string WithOutput(std::string text, const std::string& folder)
{
    // The search resumes behind the inserted folder, so a folder name that itself contains "{OUT}"
    // is not expanded again and the loop ends.
    for (size_t at = text.find("{OUT}"); at != std::string::npos; at = text.find("{OUT}", at + folder.size()))
        text.replace(at, 5, folder);
    return text;
}

} // namespace

// Each mode returns its own result. Codes 20 to 22 mean that the mutex or the shared record could
// not be opened or locked, and 30 that the mode is unset or unknown, so a broken test setup can be
// told from the behaviour asked for.
int main(int argc, char** argv)
{
    const std::string mode = Env("FAKE_CONVERTER_MODE");
    auto options = Options(argc, argv);
    // The group list takes precedence when both options are given; with neither, the path is
    // empty.
    const std::string list = options.count("makeGroupList") ? options["makeGroupList"] : options["makeTagList"];

    if (mode == "print-arguments") {
        std::ofstream out(Env("FAKE_ARGS_FILE"), std::ios::binary | std::ios::trunc);
        // Starts at 0, so the first line of the file is the program name.
        for (int i = 0; i < argc; ++i)
            out << argv[i] << '\n';
        return 0;
    }
    if (mode == "exit-code")
        return std::atoi(Env("FAKE_EXIT_CODE").c_str());
    if (mode == "crash-holding-mutex") {
        const auto mutex = NamedMutex::Open(VyDicom::ConverterMutexName(options["progress"]));
        if (!mutex || !mutex->LockFor(std::chrono::seconds(5)))
            return 20;
        // abort ends the process without running destructors, so the mutex object gets no chance
        // to clean up while it is locked.
        std::abort();
    }
    if (mode == "hold-mutex-and-succeed") {
        const auto mutex = NamedMutex::Open(VyDicom::ConverterMutexName(options["progress"]));
        if (!mutex || !mutex->LockFor(std::chrono::seconds(5)))
            return 20;
        // Keeps the process alive with the mutex locked for a while before the list appears.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        WriteText(list, "GroupNumber,\r\n1,\r\n");
        return 0;   // never unlocks: a named mutex stays held after its process
    }
    if (mode == "wait-for-cancel") {
        const auto record = VyDicom::OpenConverterSharedMemory(false, sizeof(VyDicom::SharedMemData), options["progress"]);
        if (!record)
            return 21;
        // Without a cancel this runs for at least 2000 x 5 ms = 10 s, then returns 0 without
        // having written a list. A cancel ends it with 4.
        for (int i = 0; i < 2000; ++i) {
            // The access object lives only inside the if, so it is gone before the sleep. A lock
            // attempt that times out just skips this round.
            if (const auto access = record->Lock(std::chrono::milliseconds(100))) {
                (*access)->current = i % 100;
                (*access)->total = 100;
                if ((*access)->cancel)
                    return 4;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return 0;
    }
    if (mode == "ignore-cancel") {
        // Reports progress, never reads cancel, writes nothing and ends
        // after a minute.
        const auto record = VyDicom::OpenConverterSharedMemory(false, sizeof(VyDicom::SharedMemData), options["progress"]);
        for (int i = 0; i < 6000; ++i) {
            // A missing record is tolerated here, unlike in the other modes that open one: the
            // loop still lasts its 6000 x 10 ms, without reporting progress.
            if (const auto access = record ? record->Lock(std::chrono::milliseconds(100)) : nullptr) {
                (*access)->current = i % 100;
                (*access)->total = 100;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return 0;
    }
    if (mode == "report-stale-cancel") {
        const auto record = VyDicom::OpenConverterSharedMemory(false, sizeof(VyDicom::SharedMemData), options["progress"]);
        if (!record)
            return 21;
        const auto access = record->Lock(std::chrono::milliseconds(500));
        if (!access)
            return 22;
        // Looks at the flag once, at the start: 9 means that cancel was already set when this
        // process first locked the record, as distinct from the 4 of a cancel seen while waiting.
        if ((*access)->cancel)
            return 9;
        WriteText(list, "GroupNumber,\r\n1,\r\n");
        return 0;
    }
    if (mode == "plant-symlink") {
        const std::string folder = options["o"];
        // With an error code the calls don't throw. Its value is not checked, so the list is
        // written and 0 returned even where the links could not be created.
        std::error_code ec;
        std::filesystem::create_directory_symlink(Env("FAKE_OUTSIDE"), folder + "/escape", ec);
        std::filesystem::create_symlink(Env("FAKE_OUTSIDE") + "/keep.raw", folder + "/link.raw", ec);
        WriteText(list, WithOutput(Env("FAKE_TAGLIST"), folder));
        return 0;
    }
    if (mode == "copy-tag-list") {
        // FAKE_RAWFILES: "name:bytes;name:bytes" made in the output folder.
        const std::string folder = options["o"];
        std::string files = Env("FAKE_RAWFILES");
        // Takes one entry per round: "a.raw:40;b.raw:80" first makes a.raw with 40 bytes of value
        // 1 and leaves "b.raw:80". An entry without a following semicolon is the last, and a
        // trailing semicolon adds no entry.
        while (!files.empty()) {
            const size_t semicolon = files.find(';');
            const std::string entry = files.substr(0, semicolon);
            files = semicolon == std::string::npos ? "" : files.substr(semicolon + 1);
            const size_t colon = entry.find(':');
            WriteText(folder + "/" + entry.substr(0, colon),
                      std::string(static_cast<size_t>(std::atol(entry.substr(colon + 1).c_str())), '\1'));
        }
        WriteText(list, WithOutput(Env("FAKE_TAGLIST"), folder));
        return 0;
    }
    return 30;
}
