// ReadVGIParameter: the parts of a VG Studio volume description (".vgi",
// three-level INI text) that describe its raw data file.
//
// Keys (case-sensitive): group "volume1", section "file1": FileFormat (must
// be "raw"), Datatype and BitsPerElement (the voxel type below), Size (three
// positive whole numbers), SkipHeader (bytes before the data; 0 when absent
// or empty; a value that is no whole number of 64 bits, or is negative, is
// an error), Name (the data file, taken
// relative to the description's folder; '\' in it is read as '/'), datarange
// (two numbers); and "resolution" (three numbers) in the section "geometry"
// of the group "volumeprimitive1", or else of the first group whose name
// begins with "volumeprimitive".
//
// Voxel types: 0 Int8 ("integer", "8"), 1 UInt8 ("unsigned integer", "8"),
// 2 Int16 ("integer", "16"), 3 UInt16 ("unsigned integer", "16"), 4 Float32
// ("float", "32").
//
// Errors: the INI reader's (IniReader3Levels.h); a missing key or section
// raises the property tree's "No such node (path)"; "unsupported vgi\n" +
// "FileFormat = " + value; "unsupported vgi\nvolume1.file1.Datatype = " +
// value (+ "\nvolume1.file1.BitsPerElement = " + value for a size the type
// does not have); "unsupported vgi\nvolumeprimitive not found"; "invalid
// volume size" for sizes that are not positive; "invalid number in volume
// header" for a negative SkipHeader, and "invalid number in volume header:
// SkipHeader <value>" for one that does not read as a 64-bit whole number; the standard stream failure for numbers
// that do not read. Immutable after construction; any thread.
#pragma once

#include <array>
#include <cstddef>
#include <string>

namespace VyDicom {

class ReadVGIParameter
{
public:
    enum VoxelType : int
    {
        Int8 = 0,
        UInt8 = 1,
        Int16 = 2,
        UInt16 = 3,
        Float32 = 4
    };

    explicit ReadVGIParameter(const std::wstring& path);

    int GetVoxelType() const { return m_nType; }
    std::array<size_t, 3> GetSize() const { return m_size; }
    std::array<double, 3> GetResolution() const { return m_resolution; }
    size_t GetSkipHeader() const { return m_nSkipHeader; }
    // The data file's full path (narrow, the system code page).
    std::string GetFileName() const { return m_strFileName; }
    std::array<double, 2> GetDataRange() const { return m_dataRange; }

private:
    int m_nType = 0;
    std::array<size_t, 3> m_size{0, 0, 0};
    std::array<double, 3> m_resolution{0.0, 0.0, 0.0};
    size_t m_nSkipHeader = 0;
    std::string m_strFileName;
    std::array<double, 2> m_dataRange{0.0, 0.0};
};

} // namespace VyDicom
