// Menus loaded from compiled-in menu resources and tracked as popups.
#include "platform/mfc/AfxModuleState.h"
#include "platform/mfc/CMenu.h"
#include "platform/mfc/DialogTemplate.h"
#include "platform/win32/ScriptedUiBackEnd.h"

#include <gtest/gtest.h>

namespace {

HINSTANCE MenuModule()
{
    // The address of this static serves as the module handle: it is unique, stays the same for the
    // whole run, and nothing here reads through it.
    static char anchor;
    return reinterpret_cast<HINSTANCE>(&anchor);
}

constexpr UINT IDR_SAMPLE = 4;

// Initialising this constant registers the menus before any test runs. The returned true exists
// only to give the constant a value. Both languages use the same module and id, so the language
// alone tells them apart.
const bool g_registered = [] {
    RegisterMenuResource(MenuModule(), IDR_SAMPLE, LANG_ENGLISH_US,
                         {{L"Popup", 0, 0,
                           {{L"Rename", 32771, 0, {}},
                            {L"", 0, MF_SEPARATOR, {}},
                            {L"Delete", 32772, MF_GRAYED, {}},
                            {L"More", 0, 0, {{L"Export", 32773, MF_CHECKED, {}}}}}}});
    RegisterMenuResource(MenuModule(), IDR_SAMPLE, LANG_JAPANESE_JP,
                         {{L"Popup", 0, 0, {{L"\u540D\u524D\u306E\u5909\u66F4", 32771, 0, {}}}}});
    return true;
}();

// The sample module as the resource module, in a chosen language.
struct SampleResources {
    // The initialiser runs before the constructor body, so it catches the old handle before
    // AfxSetResourceHandle replaces it. The destructor puts it back.
    HINSTANCE saved = AfxGetResourceHandle();
    explicit SampleResources(WORD language)
    {
        AfxSetResourceHandle(MenuModule());
        SetResourceLanguageSelector([language] { return language; });
    }
    ~SampleResources()
    {
        SetResourceLanguageSelector(nullptr);
        AfxSetResourceHandle(saved);
    }
};

TEST(MenuResourceTest, ALoadedMenuHoldsItsItemsAndSubmenusAndTracksThem)
{
    auto backEnd = std::make_shared<ScriptedUiBackEnd>();
    ScopedUiBackEnd scope(backEnd);
    SampleResources resources(LANG_ENGLISH_US);
    CMenu menu;
    ASSERT_TRUE(menu.LoadMenu(IDR_SAMPLE));
    EXPECT_FALSE(menu.LoadMenu(IDR_SAMPLE)) << "only into an empty menu";
    CMenu* popup = menu.GetSubMenu(0);
    ASSERT_TRUE(popup);
    EXPECT_EQ(popup->GetMenuItemCount(), 4u);
    EXPECT_EQ(popup->GetMenuItemID(0), 32771u);
    EXPECT_EQ(popup->GetMenuState(32772, MF_BYCOMMAND) & MF_GRAYED, MF_GRAYED);
    // The separator occupies position 1 and counts among the four items. It reports as grayed
    // although its resource entry has just MF_SEPARATOR.
    EXPECT_EQ(popup->GetMenuState(1, MF_BYPOSITION) & MF_GRAYED, MF_GRAYED) << "the separator";
    ASSERT_TRUE(popup->GetSubMenu(3));
    EXPECT_EQ(popup->GetSubMenu(3)->GetMenuState(32773, MF_BYCOMMAND) & MF_CHECKED, MF_CHECKED);

    backEnd->QueueMenuAnswer({L"More", L"Export"});
    EXPECT_EQ(popup->TrackPopupMenu(TPM_RETURNCMD, 0, 0, nullptr), 32773);

    // The handle is copied first because popup belongs to menu and must not be used after
    // DestroyMenu.
    const HMENU sub = popup->m_hMenu;
    menu.DestroyMenu();
    EXPECT_EQ(CMenu::FromHandle(sub), nullptr) << "the submenus it made go with it";
    EXPECT_EQ(menu.GetMenuItemCount(), 0u);
}

TEST(MenuResourceTest, TheSelectedLanguageIsTakenAndAnUnknownMenuIsNone)
{
    {
        // The inner block ends the Japanese setup, so the previous resource module is back before
        // the last load is tried.
        SampleResources resources(LANG_JAPANESE_JP);
        CMenu menu;
        ASSERT_TRUE(menu.LoadMenu(IDR_SAMPLE));
        EXPECT_EQ(menu.GetSubMenu(0)->GetMenuString(0, MF_BYPOSITION), CString(L"\u540D\u524D\u306E\u5909\u66F4"));
        CMenu unknown;
        EXPECT_FALSE(unknown.LoadMenu(99));
    }
    CMenu elsewhere;   // the sample module is not the resource module now
    EXPECT_FALSE(elsewhere.LoadMenu(IDR_SAMPLE));
}

} // namespace
