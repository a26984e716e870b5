/*
 * Puts LP_NUM_THREADS into each starting state, calls RasteriseInTheDrawingThreads and reads the
 * variable back, restoring the process's own value at the end.
 */
#include "app/heal/GraphicsWarmUp.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace {

std::optional<std::string> Variable(const char* name)
{
    const char* value = std::getenv(name);
    // Copied into a string, since a later setenv or unsetenv may invalidate getenv's pointer; null
    // becomes nullopt, keeping unset apart from empty.
    return value ? std::optional<std::string>(value) : std::nullopt;
}

void SetVariable(const char* name, const std::optional<std::string>& value)
{
    // Tests for presence, not content: "" is set as an empty value.
    if (value)
        setenv(name, value->c_str(), 1);
    else
        unsetenv(name);
}

// The renderer's thread count is the user's when they set one (an empty
// value too); otherwise the drawing threads rasterise.
TEST(GraphicsWarmUp, TheRendererRasterisesInTheDrawingThreadsUnlessTheUserChoseOtherwise)
{
    const std::optional<std::string> saved = Variable("LP_NUM_THREADS");
    struct Case
    {
        std::optional<std::string> before;
        std::string after;
    };
    for (const Case& c : {Case{std::nullopt, "0"}, Case{std::string("3"), "3"}, Case{std::string(""), ""}}) {
        SCOPED_TRACE(c.before.value_or("(unset)"));
        SetVariable("LP_NUM_THREADS", c.before);
        RasteriseInTheDrawingThreads();
        EXPECT_EQ(std::optional<std::string>(c.after), Variable("LP_NUM_THREADS"));
    }
    // Reached even after a mismatch, as EXPECT_EQ does not leave the test.
    SetVariable("LP_NUM_THREADS", saved);
}

} // namespace
