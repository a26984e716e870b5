// A test program's settings home of its own (XDG_CONFIG_HOME), made when the
// program starts and removed at its end, so that registry values and
// settings files written by the tests never touch the user's.
#pragma once

#include "tests/core/base/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace VyTest {

class ConfigHomeEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        m_home = std::make_unique<TempFolder>();
        ::setenv("XDG_CONFIG_HOME", m_home->Path().c_str(), 1);
    }
    void TearDown() override { m_home.reset(); }

private:
    std::unique_ptr<TempFolder> m_home;
};

} // namespace VyTest
