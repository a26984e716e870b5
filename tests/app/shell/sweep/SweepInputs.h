// The files the sweep's user opens when a command asks for one: a closed
// tetrahedron as ASCII STL, OBJ and ASCII PLY, and its corners as a PTS
// point set, written once into a folder. A file dialog that offers none of
// these kinds is cancelled.
#pragma once

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace SweepTest {

class SweepInputs
{
public:
    explicit SweepInputs(std::filesystem::path folder) : m_folder(std::move(folder))
    {
        std::filesystem::create_directories(m_folder);
        Write("tetra.stl", Stl());
        Write("tetra.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 0 0 1\nf 1 3 2\nf 1 2 4\nf 1 4 3\nf 2 3 4\n");
        Write("tetra.ply", "ply\nformat ascii 1.0\nelement vertex 4\nproperty float x\nproperty float y\n"
                           "property float z\nelement face 4\nproperty list uchar int vertex_indices\nend_header\n"
                           "0 0 0\n1 0 0\n0 1 0\n0 0 1\n3 0 2 1\n3 0 1 3\n3 0 3 2\n3 1 2 3\n");
        Write("tetra.pts", "0 0 0\n1 0 0\n0 1 0\n0 0 1\n");
    }

    // The file for the first pattern of the dialog's filters ("*.stl;*.obj")
    // that names one of the files, or empty.
    std::wstring Find(const std::vector<std::pair<std::wstring, std::wstring>>& filters) const
    {
        for (const auto& [description, patterns] : filters) {
            size_t start = 0;
            while (start <= patterns.size()) {
                const size_t end = std::min(patterns.find(L';', start), patterns.size());
                std::wstring pattern = patterns.substr(start, end - start);
                for (auto& c : pattern)
                    if (c >= L'A' && c <= L'Z')
                        c = static_cast<wchar_t>(c - L'A' + L'a');
                for (const char* kind : {"stl", "obj", "ply", "pts"})
                    if (pattern == L"*." + std::wstring(kind, kind + 3))
                        return (m_folder / ("tetra." + std::string(kind))).wstring();
                start = end + 1;
            }
        }
        return {};
    }

private:
    static std::string Stl()
    {
        const char* corners[4] = {"0 0 0", "1 0 0", "0 1 0", "0 0 1"};
        const int faces[4][3] = {{0, 2, 1}, {0, 1, 3}, {0, 3, 2}, {1, 2, 3}};
        std::string text = "solid tetra\n";
        for (const auto& face : faces) {
            text += " facet normal 0 0 0\n  outer loop\n";
            for (int corner : face)
                text += "   vertex " + std::string(corners[corner]) + "\n";
            text += "  endloop\n endfacet\n";
        }
        return text + "endsolid tetra\n";
    }
    void Write(const std::string& name, const std::string& text) const
    {
        std::ofstream(m_folder / name, std::ios::binary) << text;
    }

    std::filesystem::path m_folder;
};

} // namespace SweepTest
