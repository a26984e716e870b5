#include "app/frame/AppSetting.h"

#include "core/base/StringUtil.h"
#include "platform/mfc/CString.h"
#include "platform/win32/RegularFile.h"
#include "platform/win32/ShellFolder.h"

#include <boost/archive/xml_wiarchive.hpp>
#include <boost/archive/xml_woarchive.hpp>
#include <boost/serialization/nvp.hpp>
#include <boost/serialization/string.hpp>

#include <cstdio>
#include <filesystem>
#include <random>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace {

// Far more than the few lines the settings take; a larger file is not
// read (the defaults stay).
constexpr std::size_t kMaxSettingsFileBytes = 1 << 20;

std::filesystem::path NativePath(const std::wstring& path)
{
    return std::filesystem::path(CString(path.c_str()).ToUtf8());
}

} // namespace

std::wstring GetAppSettingFolder()
{
    // Not made here: a run that writes nothing leaves no folder behind. Each
    // writer into it makes it (AppSetting::Save, the crash report, the
    // palettes' preset lists).
    std::wstring folder;
    if (SHGetSpecialFolderPath(folder, CSIDL_APPDATA, FALSE))
        folder += L"/Kelmora/OrvathA/";
    else
        folder = L"./";
    return folder;
}

AppSetting::AppSetting()
{
    SetDefaults();
}

void AppSetting::SetDefaults()
{
    m_program_mode = L"default";
    m_nFSAASamplingCount = 0;
    m_dDistTol = 0.01;
    m_dCreaseAngle = 0.2617993877991494;   // 15 degrees
    m_dCircleDivTol = 8.0;
    m_bReCreateUV = false;
}

std::wstring AppSetting::GetFilePath()
{
    return GetAppSettingFolder() + L"AppSetting.xml";
}

namespace {

// One member through a copy: a value that fails to read (which the stream
// would leave as 0) never reaches the member, so it keeps its default.
template <class Archive, class T>
void Exchange(Archive& archive, const char* name, T& member)
{
    T value = member;
    archive& boost::serialization::make_nvp(name, value);
    member = value;
}

} // namespace

template <class Archive>
void AppSetting::serialize(Archive& archive, unsigned int /*version*/)
{
    Exchange(archive, "m_program_mode", m_program_mode);
    Exchange(archive, "m_nFSAASamplingCount", m_nFSAASamplingCount);
    Exchange(archive, "m_dDistTol", m_dDistTol);
    Exchange(archive, "m_dCreaseAngle", m_dCreaseAngle);
    Exchange(archive, "m_dCircleDivTol", m_dCircleDivTol);
    Exchange(archive, "m_bReCreateUV", m_bReCreateUV);
}

bool AppSetting::Load()
{
    SetDefaults();
    try {
        // A regular file only, read whole and decoded before the archive
        // sees it: a FIFO at the name would hold the start-up until
        // something wrote into it. Damaged content is left to the archive's
        // own exceptions: a stream that throws would throw again inside the
        // archive's destructor while the first error unwinds, and end the
        // process.
        std::string bytes;
        if (!ReadRegularFile(NativePath(GetFilePath()).string(), bytes, kMaxSettingsFileBytes))
            return false;
        std::wistringstream in(CString::FromUtf8(bytes).GetString());
        boost::archive::xml_wiarchive archive(in);
        archive >> boost::serialization::make_nvp("app_setting", *this);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool AppSetting::Save() const
{
    // The whole file goes to a temporary neighbour first, so that a failed
    // write never leaves a truncated settings file behind.
    const std::filesystem::path target = NativePath(GetFilePath());
    Vy::CreateDirectories(GetAppSettingFolder());
    // A name of its own for every save, so that two programs saving at once
    // never write into each other's temporary file.
    std::filesystem::path temporary = target;
    {
        std::random_device random;
        char suffix[40];
        std::snprintf(suffix, sizeof suffix, ".%08x%08x.tmp", random(), random());
        temporary += suffix;
    }
    try {
        {
            std::wofstream out(temporary, std::ios::out | std::ios::trunc);
            if (!out.is_open())
                return false;
            {
                boost::archive::xml_woarchive archive(out);
                archive << boost::serialization::make_nvp("app_setting", *this);
            }   // the archive writes its closing part here
            out.close();
            if (out.fail()) {
                std::error_code ignored;
                std::filesystem::remove(temporary, ignored);
                return false;
            }
        }
        std::filesystem::rename(temporary, target);
        return true;
    } catch (const std::exception&) {
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
        return false;
    }
}
