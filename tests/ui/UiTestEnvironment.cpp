// The user-interface tests keep their registry values in a folder of their
// own, removed at the end.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

namespace {

class UiTestEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        std::random_device device;
        m_home = std::filesystem::temp_directory_path() / ("orvath-ui-tests-" + std::to_string(device()));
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

[[maybe_unused]] ::testing::Environment* const g_environment =
    ::testing::AddGlobalTestEnvironment(new UiTestEnvironment);

} // namespace
