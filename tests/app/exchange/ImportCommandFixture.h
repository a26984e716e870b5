// The program's frame with a scratch folder for the import command tests:
// both import sections of the registry start empty.
#pragma once

#include "core/base/RegistryUtil.h"
#include "core/model/VymAssembly.h"
#include "core/model/VymInstance.h"
#include "core/model/VymModel.h"
#include "platform/win32/MessageBox.h"
#include "tests/app/meshcmd/ProgramFrameFixture.h"
#include "tests/core/base/TempFolder.h"

#include <fstream>
#include <string>
#include <vector>

namespace ImportCommandTest {

using InstanceList = std::vector<boost::intrusive_ptr<Vy::VymInstance>>;

// The list is a copy whose counted pointers keep the instances alive, so one taken before an
// import can be compared, instance by instance, with one taken after.
inline InstanceList RootInstances(const boost::intrusive_ptr<Vy::VymModel>& model)
{
    const auto& children = model->GetRootInstance()->GetChildAssembly()->GetChildInstances();
    return InstanceList(children.begin(), children.end());
}

class ImportCommands : public ProgramFrameTest::ProgramFrame
{
protected:
    void SetUp() override
    {
        ProgramFrameTest::ProgramFrame::SetUp();
        // A leftover unit of "meters" would fail the test that cancels the unit dialog.
        Vy::RegistryUtil::Clear(L"ImportAbaqusCommand");
        Vy::RegistryUtil::Clear(L"ImportFTFCommand");
    }
    std::wstring Write(const std::string& name, const std::string& text)
    {
        // The temporary stream closes at the end of this statement, so the text is on disk before
        // the path is returned; writing the same name again replaces the file.
        std::ofstream(folder.Path() / name, std::ios::binary) << text;
        return (folder.Path() / name).wstring();
    }
    VyTest::TempFolder folder;
};

} // namespace ImportCommandTest
