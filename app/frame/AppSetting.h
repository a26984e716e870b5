// AppSetting: the program's small persistent settings record.
//
// One instance lives in the application object; it is read from
// "AppSetting.xml" in the settings folder at start-up and written back at
// exit. The file is a Boost.Serialization wide-character XML archive holding
// one object "app_setting" with one element per member, named as the member.
// Load and Save report failure by their result only (nothing is shown).
// User-interface thread only.
#pragma once

#include <cstdint>
#include <string>

namespace boost::serialization {
class access;
}

// The settings folder: the user's application-data folder, then
// "Kelmora/OrvathA", with a trailing separator; "./" when the application-data
// folder cannot be had. Not created here: whoever writes into it makes it
// with its missing parents (Save does), so that a run that writes nothing
// leaves nothing behind.
std::wstring GetAppSettingFolder();

class AppSetting
{
public:
    AppSetting();

    // The settings folder followed by "AppSetting.xml".
    static std::wstring GetFilePath();

    // Resets every member to its default, then reads the file. True when the
    // whole record was read; members read before a failure keep the file's
    // values, the rest their defaults. Only a regular file is read (a FIFO
    // at the name fails at once instead of holding the start-up).
    bool Load();
    // Writes the file (created or replaced). True when it was written whole.
    bool Save() const;

    double GetDistTol() const { return m_dDistTol; }
    double GetCreaseAngle() const { return m_dCreaseAngle; }
    double GetCircleDivTol() const { return m_dCircleDivTol; }

    bool operator==(const AppSetting& other) const = default;

    std::wstring m_program_mode;
    int32_t m_nFSAASamplingCount;
    double m_dDistTol;
    double m_dCreaseAngle;
    double m_dCircleDivTol;
    bool m_bReCreateUV;

private:
    friend class boost::serialization::access;
    template <class Archive>
    void serialize(Archive& archive, unsigned int version);

    void SetDefaults();
};
