// The sweep's record of library exceptions: what the C++ runtime throws
// (std::stoi, vector::at, std::function, std::filesystem), what a library
// class fixes the text of (std::optional, std::any), recorded with class and
// place; what the program's own code throws with its own text is not.
#include "tests/app/shell/sweep/LibraryExceptions.h"

#include <gtest/gtest.h>

#include <any>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using SweepTest::LibraryException;

// Runs `work` while recording; its exception is caught.
template <class Work> std::vector<LibraryException> Recorded(Work work)
{
    SweepTest::BeginRecordingLibraryExceptions();
    try {
        work();
    } catch (const std::exception&) {
    }
    SweepTest::EndRecordingLibraryExceptions();
    return SweepTest::RecordedLibraryExceptions();
}

} // namespace

TEST(LibraryExceptions, TheRuntimesAndFixedTextClassesAreRecordedWithClassAndPlace)
{
    struct Case
    {
        const char* what;
        std::function<void()> work;
        std::string type;
        std::string text;
        bool inRuntime; // thrown inside the C++ runtime's shared library
    };
    const std::vector<Case> cases{
        {"stoi", [] { (void)std::stoi("x"); }, "std::invalid_argument", "stoi", true},
        {"vector::at", [] { (void)std::vector<int>().at(3); }, "std::out_of_range", "", true},
        {"empty function", [] { std::function<void()>()(); }, "std::bad_function_call", "bad_function_call", true},
        {"filesystem", [] { (void)std::filesystem::file_size("/nonexistent/sweep"); },
         "std::filesystem::__cxx11::filesystem_error", "", true},
        {"empty optional", [] { (void)std::optional<int>().value(); }, "std::bad_optional_access",
         "bad optional access", false},
        {"wrong any", [] { (void)std::any_cast<int>(std::any(1.0)); }, "std::bad_any_cast", "bad any_cast", false},
    };
    for (const Case& c : cases) {
        const auto recorded = Recorded(c.work);
        ASSERT_EQ(recorded.size(), 1u) << c.what;
        EXPECT_EQ(recorded[0].type, c.type) << c.what;
        if (!c.text.empty()) {
            EXPECT_EQ(recorded[0].text, c.text) << c.what;
        }
        EXPECT_EQ(recorded[0].where.find("libstdc++") != std::string::npos, c.inRuntime)
            << c.what << ": " << recorded[0].where;
    }
}

TEST(LibraryExceptions, TheProgramsOwnTextsAndThrowsWhileNotRecordingAreNotRecorded)
{
    EXPECT_TRUE(Recorded([] { throw std::runtime_error("cancel"); }).empty());
    EXPECT_TRUE(Recorded([] { throw std::invalid_argument("unsupported voxel type"); }).empty());
    struct OwnError : std::exception
    {
        const char* what() const noexcept override { return "own"; }
    };
    EXPECT_TRUE(Recorded([] { throw OwnError(); }).empty());
    try {
        (void)std::stoi("x");
    } catch (const std::exception&) {
    }
    EXPECT_TRUE(SweepTest::RecordedLibraryExceptions().empty()) << "a throw while not recording is not kept";
}
