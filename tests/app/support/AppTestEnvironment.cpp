// Every app test runs with a settings home of its own, so that registry values
// and settings files of the tests never touch the user's.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

namespace {

class AppTestEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        std::random_device device;
        m_home = std::filesystem::temp_directory_path() / ("orvath-app-tests-" + std::to_string(device()));
        std::filesystem::create_directories(m_home);
        ::setenv("XDG_CONFIG_HOME", m_home.c_str(), 1);
    }
    void TearDown() override
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_home, ignored);
    }

private:
    std::filesystem::path m_home;
};

const auto* const g_environment = ::testing::AddGlobalTestEnvironment(new AppTestEnvironment);

} // namespace
