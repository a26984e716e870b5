// Fixtures of the volume import and export tests: a private folder per test,
// file helpers, a per-test registry, and small models and volumes.
#pragma once

#include "core/model/VymModel.h"
#include "core/model/VymRasterImage3D.h"
#include "core/voxel/VyaOctreeVoxel.h"
#include "platform/mfc/CString.h"
#include "platform/win32/TempFolder.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace VolumeTest {

// A private folder removed with everything in it at the end of the test.
class Folder
{
public:
    Folder() : m_path(CString(CreatePrivateTempFolder(L"orvath-volume-")).ToUtf8()) { EXPECT_FALSE(m_path.empty()); }
    ~Folder() { RemoveFolderTree(CString(m_path.c_str()).GetString()); }
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;

    std::string Path(const std::string& name = {}) const { return name.empty() ? m_path : m_path + "/" + name; }
    std::wstring Wide(const std::string& name = {}) const { return CString::FromUtf8(Path(name)).GetString(); }

    std::wstring Write(const std::string& name, const std::string& bytes) const
    {
        std::filesystem::create_directories(std::filesystem::path(Path(name)).parent_path());
        std::ofstream out(Path(name), std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        out.close();
        EXPECT_TRUE(out) << "cannot write fixture " << name;
        return Wide(name);
    }
    template <class T>
    std::wstring WriteValues(const std::string& name, const std::vector<T>& values) const
    {
        return Write(name, std::string(reinterpret_cast<const char*>(values.data()), values.size() * sizeof(T)));
    }
    std::string Read(const std::string& name) const
    {
        std::ifstream in(Path(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    bool Exists(const std::string& name) const { return std::filesystem::exists(Path(name)); }

private:
    std::string m_path;
};

// The registry (XDG_CONFIG_HOME) in a folder of the test's own.
class ScopedRegistryHome
{
public:
    ScopedRegistryHome()
    {
        if (const char* old = std::getenv("XDG_CONFIG_HOME"))
            m_old = old;
        ::setenv("XDG_CONFIG_HOME", m_folder.Path().c_str(), 1);
    }
    ~ScopedRegistryHome()
    {
        if (m_old)
            ::setenv("XDG_CONFIG_HOME", m_old->c_str(), 1);
        else
            ::unsetenv("XDG_CONFIG_HOME");
    }

private:
    Folder m_folder;
    std::optional<std::string> m_old;
};

// A raster of T with extents (nx, ny, nz) in a new model; element (x, y, z)
// = value(x, y, z).
template <class T, class F>
boost::intrusive_ptr<Vy::VymRasterImage3D> MakeRaster(const boost::intrusive_ptr<Vy::VymModel>& model, size_t nx,
                                                     size_t ny, size_t nz, F value)
{
    boost::intrusive_ptr<Vy::VymRasterImage3D> raster = model->Create<Vy::VymRasterImage3D>();
    boost::multi_array<T, 3> array = Vy::MakeVoxelArray<T>({nx, ny, nz});
    for (size_t z = 0; z < nz; ++z)
        for (size_t y = 0; y < ny; ++y)
            for (size_t x = 0; x < nx; ++x)
                array[x][y][z] = value(x, y, z);
    raster->GetModifiableAnyVolumes() = array;
    return raster;
}

template <class T>
const boost::multi_array<T, 3>& Volume(const Vy::VymRasterImage3D& raster)
{
    return boost::any_cast<const boost::multi_array<T, 3>&>(raster.GetAnyVolumes());
}

// The octree form carries leaf values with a clear sign bit only.
inline std::vector<Vy::Stored::Octant> EightLeaves(const std::array<float, 8>& values)
{
    std::vector<Vy::Stored::Octant> octants = {Vy::Stored::Octant(-1)};
    for (float value : values) {
        int32_t bits;
        std::memcpy(&bits, &value, 4);
        octants.emplace_back(bits);
    }
    return octants;
}

} // namespace VolumeTest
