// The upper-case text form of an identifier, and its way back.
#include "platform/opennurbs/ON_Uuid.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(ONUuid, TextFormIsUpperCaseGroupsThatParseBack)
{
    ON_UUID id;
    ASSERT_TRUE(ON_UuidFromString("{1c2b3a49-5867-4f76-a594-b3c2d1e0f102}", &id));
    // Room for 36 characters and the terminator. The buffer is filled with '#' first, so a
    // terminator that was not written shows up in the comparison.
    wchar_t text[37];
    for (wchar_t& c : text)
        c = L'#';
    EXPECT_EQ(ON_UuidToString(id, text), text);
    EXPECT_EQ(std::wstring(text), L"1C2B3A49-5867-4F76-A594-B3C2D1E0F102");

    wchar_t nilText[37];
    EXPECT_EQ(std::wstring(ON_UuidToString(ON_nil_uuid, nilText)), L"00000000-0000-0000-0000-000000000000");

    GUID made;
    ASSERT_EQ(UuidCreate(&made), RPC_S_OK);
    ON_UuidToString(made, text);
    // The text is hexadecimal digits and hyphens, so narrowing character by character loses
    // nothing.
    std::string narrow(text, text + 36);
    ON_UUID back;
    ASSERT_TRUE(ON_UuidFromString(narrow.c_str(), &back));
    EXPECT_EQ(back, made);
}

} // namespace
