#pragma once
// Small STL fixtures made by the tests themselves: binary records built in
// memory, and a private temporary folder to put files in.

#include <array>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

namespace Vy::Test {

using Float3 = std::array<float, 3>;

// One binary STL record.
struct StlFacet
{
    Float3 normal{0, 0, 0};
    std::array<Float3, 3> corners{};
    uint16_t attribute = 0;
};

inline void AppendBytes(std::string& out, const void* data, size_t size)
{
    out.append(static_cast<const char*>(data), size);
}

// A binary STL image: `header` padded with zero bytes to 80, the count (the
// number of facets unless `count` says otherwise), then the records.
inline std::string BinaryStl(const std::vector<StlFacet>& facets, std::string_view header = {},
                             std::optional<uint32_t> count = std::nullopt)
{
    std::string out(header.substr(0, 80));
    out.resize(80, '\0');
    const uint32_t n = count.value_or(static_cast<uint32_t>(facets.size()));
    AppendBytes(out, &n, 4);
    for (const auto& facet : facets)
    {
        AppendBytes(out, facet.normal.data(), 12);
        for (const auto& corner : facet.corners)
            AppendBytes(out, corner.data(), 12);
        AppendBytes(out, &facet.attribute, 2);
    }
    return out;
}

// A folder of its own under the system's temporary folder, removed with its
// contents at the end of the test.
class TempDir
{
public:
    TempDir()
    {
        std::random_device random;
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = "orvath-stl-";
        if (info)
            name += std::string(info->test_suite_name()) + "-" + info->name() + "-";
        for (char& c : name)
            if (c == '/')
                c = '_';
        name += std::to_string(random()) + std::to_string(random());
        m_path = std::filesystem::temp_directory_path() / name;
        std::filesystem::create_directories(m_path);
    }
    ~TempDir()
    {
        std::error_code error;
        std::filesystem::remove_all(m_path, error);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    std::filesystem::path Path(const std::string& name) const { return m_path / name; }
    std::wstring WidePath(const std::string& name) const { return Path(name).wstring(); }

    // Writes the bytes to a new file and returns its wide path.
    std::wstring Write(const std::string& name, std::string_view bytes) const
    {
        std::ofstream out(Path(name), std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        out.close();
        EXPECT_TRUE(out) << "cannot write fixture " << name;
        return WidePath(name);
    }

    // The whole file; empty when it does not exist.
    std::string Read(const std::string& name) const { return ReadFile(Path(name)); }

    static std::string ReadFile(const std::filesystem::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

private:
    std::filesystem::path m_path;
};

} // namespace Vy::Test
