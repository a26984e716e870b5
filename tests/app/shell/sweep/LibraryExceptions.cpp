// The sweep's view of every throw: this definition of the C++ runtime's
// __cxa_throw comes before the runtime's own (the program's definition wins
// over a shared library's, also for the runtime's own calls), records a
// library exception while recording is on, and hands the throw on unchanged.
#include "tests/app/shell/sweep/LibraryExceptions.h"

#include <cxxabi.h>
#include <dlfcn.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <ios>
#include <mutex>
#include <set>
#include <stdexcept>
#include <typeinfo>

namespace SweepTest {

namespace {

using Throw = void (*)(void*, std::type_info*, void (*)(void*));

struct Record
{
    std::atomic<bool> recording{false};
    std::mutex mutex;
    std::vector<LibraryException> exceptions;
    std::set<std::string> texts;
    std::vector<LibraryException> all;
    std::set<std::pair<std::string, std::string>> seen;
};

Record& TheRecord()
{
    static Record record;
    return record;
}

// Throws inside a throw (a record that cannot be kept) are not recorded.
thread_local bool t_inside = false;

// The standard classes that carry the thrower's own text.
bool CarriesThrowersText(const std::type_info& type)
{
    static const std::type_info* const kinds[] = {
        &typeid(std::runtime_error), &typeid(std::logic_error),    &typeid(std::invalid_argument),
        &typeid(std::out_of_range),  &typeid(std::length_error),   &typeid(std::domain_error),
        &typeid(std::range_error),   &typeid(std::overflow_error), &typeid(std::underflow_error),
        &typeid(std::ios_base::failure),
    };
    for (const std::type_info* kind : kinds)
        if (*kind == type)
            return true;
    return false;
}

// A class of the C++ library or of Boost (by its mangled name: std::x is
// "St…" or "NSt…", boost::x "N5boost…").
bool IsLibraryClass(const std::type_info& type)
{
    const char* name = type.name();
    if (*name == '*')
        ++name;
    for (const char* prefix : {"St", "NSt", "N5boost", "N9__gnu_cxx", "N10__cxxabiv1"})
        if (std::strncmp(name, prefix, std::strlen(prefix)) == 0)
            return true;
    return false;
}

std::string Demangled(const std::type_info& type)
{
    int status = 0;
    char* text = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    std::string name = status == 0 && text ? text : type.name();
    std::free(text);
    return name;
}

// The shared library that holds `address`, or empty when it is the
// program's own code: the test program and the libraries built with it
// (they lie in the same build folder, e.g. bin/ and lib/).
std::string SharedLibraryAt(const void* address)
{
    static const void* const programBase = [] {
        Dl_info info{};
        return dladdr(reinterpret_cast<const void*>(&SharedLibraryAt), &info) ? info.dli_fbase : nullptr;
    }();
    static const std::string buildFolder = [] {
        std::error_code error;
        const auto program = std::filesystem::read_symlink("/proc/self/exe", error);
        return error ? std::string() : program.parent_path().parent_path().string() + "/";
    }();
    Dl_info info{};
    if (!dladdr(address, &info) || info.dli_fbase == programBase)
        return {};
    const std::string file = info.dli_fname ? info.dli_fname : "";
    if (!buildFolder.empty() && file.rfind(buildFolder, 0) == 0)
        return {};
    return file.empty() ? "a shared library" : std::filesystem::path(file).filename().string();
}

// The text of a thrown std::exception, or empty.
std::string TextOf(void* thrown, const std::type_info& type)
{
    void* object = thrown;
    if (!typeid(std::exception).__do_catch(&type, &object, 1))
        return {};
    return static_cast<const std::exception*>(object)->what();
}

void Note(void* thrown, const std::type_info& type, const void* site)
{
    {
        Record& record = TheRecord();
        std::string name = Demangled(type), text = TextOf(thrown, type);
        const std::lock_guard lock(record.mutex);
        if (record.all.size() < 64 && record.seen.insert({name, text}).second)
            record.all.push_back({std::move(name), std::move(text), SharedLibraryAt(site)});
    }
    std::string where = SharedLibraryAt(site);
    const bool library = !where.empty() || (IsLibraryClass(type) && !CarriesThrowersText(type));
    if (!library)
        return;
    if (where.empty())
        where = "the program's code (the class's text is the library's)";
    // The thrown object as a std::exception, when it is one.
    void* object = thrown;
    if (!typeid(std::exception).__do_catch(&type, &object, 1))
        return;
    std::string text = static_cast<const std::exception*>(object)->what();
    Record& record = TheRecord();
    const std::lock_guard lock(record.mutex);
    if (record.exceptions.size() < 64 && record.texts.insert(text).second)
        record.exceptions.push_back({Demangled(type), std::move(text), std::move(where)});
}

} // namespace

void BeginRecordingLibraryExceptions()
{
    Record& record = TheRecord();
    {
        const std::lock_guard lock(record.mutex);
        record.exceptions.clear();
        record.texts.clear();
        record.all.clear();
        record.seen.clear();
    }
    record.recording = true;
}

void EndRecordingLibraryExceptions() { TheRecord().recording = false; }

std::vector<LibraryException> RecordedLibraryExceptions()
{
    Record& record = TheRecord();
    const std::lock_guard lock(record.mutex);
    return record.exceptions;
}

std::vector<LibraryException> RecordedExceptions()
{
    Record& record = TheRecord();
    const std::lock_guard lock(record.mutex);
    return record.all;
}

} // namespace SweepTest

// Declared as the runtime's header declares it (the compiler knows the
// function too).
namespace __cxxabiv1 {
extern "C" [[noreturn]] void __cxa_throw(void* thrown, std::type_info* type, void (*destroy)(void*))
{
    static const auto runtime = reinterpret_cast<SweepTest::Throw>(dlsym(RTLD_NEXT, "__cxa_throw"));
    if (SweepTest::TheRecord().recording.load(std::memory_order_relaxed) && type && !SweepTest::t_inside) {
        SweepTest::t_inside = true;
        try {
            SweepTest::Note(thrown, *type, __builtin_return_address(0));
        } catch (...) {
        }
        SweepTest::t_inside = false;
    }
    runtime(thrown, type, destroy);
    __builtin_unreachable();
}
} // namespace __cxxabiv1
