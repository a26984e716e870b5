#pragma once
// The message of the std::runtime_error a call throws, for tests that compare
// error texts.

#include <functional>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

namespace Vy::Test {

// The text of the std::runtime_error `call` throws; fails when it throws none.
inline std::string RuntimeErrorText(const std::function<void()>& call)
{
    try
    {
        call();
    }
    catch (const std::runtime_error& e)
    {
        return e.what();
    }
    ADD_FAILURE() << "no std::runtime_error";
    return {};
}

} // namespace Vy::Test
