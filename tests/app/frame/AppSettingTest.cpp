#include "app/frame/AppSetting.h"

#include <gtest/gtest.h>

#include "tests/support/FifoReading.h"
#include "tests/support/FileSizeLimit.h"

#include <chrono>
#include <clocale>
#include <filesystem>
#include <fstream>
#include <future>
#include <locale>
#include <sstream>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

fs::path SettingsFile()
{
    return fs::path(std::getenv("XDG_CONFIG_HOME")) / "Kelmora" / "OrvathA" / "AppSetting.xml";
}

std::string ReadAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class AppSettingTest : public ::testing::Test
{
protected:
    void SetUp() override { fs::remove(SettingsFile()); }
    void TearDown() override { fs::remove(SettingsFile()); }
};

void ExpectDefaults(const AppSetting& s)
{
    EXPECT_EQ(s.m_program_mode, L"default");
    EXPECT_EQ(s.m_nFSAASamplingCount, 0);
    EXPECT_EQ(s.GetDistTol(), 0.01);
    EXPECT_EQ(s.GetCreaseAngle(), 0.2617993877991494);
    EXPECT_EQ(s.GetCircleDivTol(), 8.0);
    EXPECT_FALSE(s.m_bReCreateUV);
}

// The folder lies under the configuration home and is made when something
// is written into it: asking for it, or loading from it, makes nothing.
TEST_F(AppSettingTest, FolderLiesUnderTheConfigurationHomeAndIsMadeOnlyBySaving)
{
    fs::remove_all(SettingsFile().parent_path());
    const std::wstring folder = GetAppSettingFolder();
    EXPECT_EQ(folder.back(), L'/');
    EXPECT_EQ(AppSetting::GetFilePath(), folder + L"AppSetting.xml");
    AppSetting settings;
    EXPECT_FALSE(settings.Load());
    EXPECT_FALSE(fs::exists(SettingsFile().parent_path()));
    ASSERT_TRUE(settings.Save());
    EXPECT_TRUE(fs::is_regular_file(SettingsFile()));
}

TEST_F(AppSettingTest, FirstStartKeepsTheDefaultsAndTheFileExistsAfterSaving)
{
    AppSetting settings;
    settings.m_dDistTol = 5;   // a load resets everything first
    EXPECT_FALSE(settings.Load());
    ExpectDefaults(settings);
    ASSERT_TRUE(settings.Save());
    EXPECT_TRUE(fs::exists(SettingsFile()));
    EXPECT_FALSE(fs::exists(fs::path(SettingsFile()).concat(".tmp")));
}

TEST_F(AppSettingTest, EveryMemberRoundTripsExactlyUnderADecimalCommaLocale)
{
    AppSetting written;
    written.m_program_mode = L"developer ü 日本";
    written.m_nFSAASamplingCount = 8;
    written.m_dDistTol = 0.1 + 0.2;   // needs all 17 digits
    written.m_dCreaseAngle = 1e-300;
    written.m_dCircleDivTol = -12345.678901234567;
    written.m_bReCreateUV = true;

    // The program keeps "C" numbers in its global locale whatever the user's
    // is; a decimal comma in the C library's locale must not leak in.
    const std::string old = std::setlocale(LC_ALL, nullptr);
    std::setlocale(LC_ALL, "de_DE.UTF-8");
    const bool saved = written.Save();
    AppSetting read;
    const bool loaded = read.Load();
    std::setlocale(LC_ALL, old.c_str());

    ASSERT_TRUE(saved);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(read.m_program_mode, written.m_program_mode);
    EXPECT_EQ(read.m_nFSAASamplingCount, 8);
    EXPECT_EQ(read.m_dDistTol, written.m_dDistTol);
    EXPECT_EQ(read.m_dCreaseAngle, written.m_dCreaseAngle);
    EXPECT_EQ(read.m_dCircleDivTol, written.m_dCircleDivTol);
    EXPECT_TRUE(read.m_bReCreateUV);

    const std::string text = ReadAll(SettingsFile());
    for (const char* element : {"<app_setting ", "<m_program_mode>", "<m_nFSAASamplingCount>8<", "<m_dDistTol>",
                                "<m_dCreaseAngle>", "<m_dCircleDivTol>", "<m_bReCreateUV>1<"})
        EXPECT_NE(text.find(element), std::string::npos) << element << "\n" << text;
    EXPECT_EQ(text.find("0,3"), std::string::npos);
}

// A damaged file must not end the program: start-up reads it before anything
// else and keeps going with what it could read.
TEST_F(AppSettingTest, DamagedElementKeepsTheValuesReadBeforeIt)
{
    AppSetting written;
    written.m_program_mode = L"developer";
    written.m_dDistTol = 0.5;
    written.m_dCreaseAngle = 0.25;
    written.m_dCircleDivTol = 3.0;
    written.m_bReCreateUV = true;
    ASSERT_TRUE(written.Save());

    std::string text = ReadAll(SettingsFile());
    const size_t at = text.find("<m_dCircleDivTol>");
    ASSERT_NE(at, std::string::npos);
    text.insert(at + 17, "not a number");
    std::ofstream(SettingsFile(), std::ios::binary | std::ios::trunc) << text;

    AppSetting read;
    EXPECT_FALSE(read.Load());
    EXPECT_EQ(read.m_program_mode, L"developer");
    EXPECT_EQ(read.m_dDistTol, 0.5);
    EXPECT_EQ(read.m_dCreaseAngle, 0.25);
    EXPECT_EQ(read.m_dCircleDivTol, 8.0);
    EXPECT_FALSE(read.m_bReCreateUV);
}

TEST_F(AppSettingTest, AFailedSaveLeavesTheOldFile)
{
    AppSetting first;
    first.m_dDistTol = 0.75;
    ASSERT_TRUE(first.Save());
    const std::string before = ReadAll(SettingsFile());
    // A write that fails part way, as on a full disk.
    AppSetting second;
    second.m_dDistTol = 0.125;
    {
        Vy::Test::FileSizeLimit limit(64);
        ASSERT_TRUE(limit.Ok());
        EXPECT_FALSE(second.Save());
    }
    EXPECT_EQ(ReadAll(SettingsFile()), before);
}

// Every save writes through a temporary file of its own: what another
// program left at a fixed temporary name does not stop it, and no temporary
// file stays behind.
TEST_F(AppSettingTest, SavesUseATemporaryNameOfTheirOwn)
{
    const fs::path leftover = fs::path(SettingsFile()).concat(".tmp");
    fs::create_directories(leftover.parent_path());
    fs::create_directory(leftover);
    AppSetting setting;
    setting.m_dDistTol = 0.5;
    EXPECT_TRUE(setting.Save());
    fs::remove(leftover);
    size_t files = 0;
    for (const auto& entry : fs::directory_iterator(fs::path(SettingsFile()).parent_path()))
        files += entry.path().filename().string().find("AppSetting.xml") != std::string::npos ? 1 : 0;
    EXPECT_EQ(files, 1u);
    AppSetting read;
    ASSERT_TRUE(read.Load());
    EXPECT_EQ(read.m_dDistTol, 0.5);
}

// Start-up reads the settings before anything else: a FIFO at the file's
// name, which nothing writes into, must not hold it. The load fails at once
// with the defaults, and the save at exit puts the file in its place.
TEST_F(AppSettingTest, AFifoAtTheFileNameIsNotWaitedFor)
{
    fs::create_directories(SettingsFile().parent_path());
    ASSERT_EQ(::mkfifo(SettingsFile().c_str(), 0600), 0);
    AppSetting read;
    read.m_dDistTol = 0.5;
    auto loading = std::async(std::launch::async, [&read] { return read.Load(); });
    ASSERT_TRUE(VyTest::EndsWithoutAWriter(loading, SettingsFile())) << "Load waits for a writer";
    EXPECT_FALSE(loading.get());
    ExpectDefaults(read);

    AppSetting written;
    written.m_dDistTol = 0.25;
    ASSERT_TRUE(written.Save());
    EXPECT_TRUE(fs::is_regular_file(SettingsFile()));
    ASSERT_TRUE(read.Load());
    EXPECT_EQ(read.GetDistTol(), 0.25);
}

} // namespace
