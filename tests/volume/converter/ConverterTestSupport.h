// Shared pieces of the converter tests: the paths of the converters in the
// build, the fake converter's mode, and a progress dialog on the scripted
// user interface.
#pragma once

#include "core/base/StringUtil.h"
#include "platform/win32/MessageBox.h"
#include "platform/win32/ScriptedUiBackEnd.h"
#include "tests/volume/import/VolumeTestSupport.h"
#include "ui/ShowProgressDialog.h"

#include <cstdlib>
#include <initializer_list>
#include <map>
#include <optional>
#include <memory>
#include <string>

namespace ConverterTest {

// A program built beside the test program.
inline std::wstring BuiltProgram(const wchar_t* name)
{
    std::wstring folder, file;
    Vy::GetModulePath(folder, file);
    return folder + name;
}

inline std::wstring FakeConverter() { return BuiltProgram(L"FakeSliceDump"); }

// Environment variables for the fake converter, put back at the end.
class ScopedEnvironment
{
public:
    explicit ScopedEnvironment(std::initializer_list<std::pair<const std::string, std::string>> values)
    {
        for (const auto& [name, value] : values) {
            const char* old = std::getenv(name.c_str());
            m_old.emplace(name, old ? std::optional<std::string>(old) : std::nullopt);
            ::setenv(name.c_str(), value.c_str(), 1);
        }
    }
    ~ScopedEnvironment()
    {
        for (const auto& [name, value] : m_old) {
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
    }

private:
    std::map<std::string, std::optional<std::string>> m_old;
};

// A created progress dialog on a scripted back end.
struct ScriptedProgress
{
    std::shared_ptr<ScriptedUiBackEnd> backEnd = std::make_shared<ScriptedUiBackEnd>();
    ScopedUiBackEnd scope{backEnd};
    VyUI::ShowProgressDialog dialog{nullptr, true, false, false};

    ScriptedProgress() { dialog.Create(); }
    ~ScriptedProgress() { dialog.DestroyWindow(); }
};

} // namespace ConverterTest
