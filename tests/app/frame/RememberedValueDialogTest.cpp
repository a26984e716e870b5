// The one-number dialogs that remember their value: with bounds an answer
// outside them is refused and nothing is remembered, without bounds any
// number is taken and remembered for the next opening.
#include "app/frame/RememberedValueDialog.h"

#include "core/base/RegistryUtil.h"
#include "platform/win32/MessageBox.h"
#include "platform/win32/ScriptedUiBackEnd.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

TEST(RememberedValueDialog, BoundsRefuseAnswersOutsideThemAndNoBoundsTakeAnyNumber)
{
    auto ui = std::make_shared<ScriptedUiBackEnd>();
    ScopedUiBackEnd scope(ui);
    using Dialog = RememberedValueDialog<double>;
    constexpr int kEdit = 1059;
    struct Case
    {
        const wchar_t* section;
        std::optional<Dialog::Bounds> bounds;
        bool taken;
    };
    for (const Case& c : {Case{L"RememberedValueDialogTestBounded", Dialog::Bounds{0.0, 1.0}, false},
                          Case{L"RememberedValueDialogTestUnbounded", std::nullopt, true}}) {
        Vy::RegistryUtil::Clear(c.section);
        Dialog dialog({201, L"caption", L"label", kEdit, c.section, L"VALUE", 0.5, c.bounds});
        ui->QueueDialogAnswer(IDOK, {{kEdit, L"-1e9"}});
        if (!c.taken)
            ui->QueueDialogAnswer(IDCANCEL); // the refused answer is asked again
        EXPECT_EQ(dialog.DoModal(), c.taken ? IDOK : IDCANCEL) << c.section;
        double stored = 0.0;
        EXPECT_EQ(Vy::RegistryUtil::Load(c.section, L"VALUE", stored), c.taken) << c.section;
        if (c.taken) {
            EXPECT_EQ(stored, -1e9);
            Dialog again({201, L"caption", L"label", kEdit, c.section, L"VALUE", 0.5, c.bounds});
            ui->QueueDialogAnswer(IDCANCEL);
            again.DoModal();
            EXPECT_EQ(ui->GetDialogs().back().request.fields.front().value, L"-1000000000") << "shown again";
        }
        Vy::RegistryUtil::Clear(c.section);
    }
}
