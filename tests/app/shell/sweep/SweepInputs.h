// The files the sweep's user opens when a command asks for one: a small
// generated file of every kind an import of the program reads, written once
// into a folder: a closed tetrahedron as ASCII STL, ASCII PLY, PLY2, VRML 2
// (plain and gzipped), the tetrahedron open at its base as OBJ (a surface
// with a boundary, which the unfolding commands need), an Abaqus deck (one
// hexahedron), its corners
// as PTS, ASC and NPTS point sets, a B-rep box as a 3dm file, a ball as an
// 8-bit raw volume (size and type in its name) and as a VG Studio
// description with its raw data, a plane-symbol file, an FTF piece and a
// document of the program. A file dialog that offers none of these kinds is
// cancelled.
//
// Each input but the plane symbols and the FTF piece spans a known box (its
// extent, Extent), which an import must show as it is. Beside each input
// lies a broken file of its kind (Broken): a header and then nothing that
// reads, for the dialogs that take several files.
//
// The first run of a command opens the first kind its dialog offers; the
// sweep then runs it once more for every other kind offered (Find with that
// kind).
#pragma once

#include "core/base/GZip.h"
#include "platform/opennurbs/ON_BoundingBox.h"
#include "tests/app/exchange/Box3dmFile.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace SweepTest {

using FileFilters = std::vector<std::pair<std::wstring, std::wstring>>;

class SweepInputs
{
public:
    explicit SweepInputs(std::filesystem::path folder) : m_folder(std::move(folder))
    {
        std::filesystem::create_directories(m_folder);
        Write("tetra.stl", Stl());
        Write("cup.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 0 0 1\nf 1 2 4\nf 1 4 3\nf 2 3 4\n");
        Write("tetra.ply", "ply\nformat ascii 1.0\nelement vertex 4\nproperty float x\nproperty float y\n"
                           "property float z\nelement face 4\nproperty list uchar int vertex_indices\nend_header\n"
                           "0 0 0\n1 0 0\n0 1 0\n0 0 1\n3 0 2 1\n3 0 1 3\n3 0 3 2\n3 1 2 3\n");
        Write("tetra.ply2", "4\n4\n0 0 0\n1 0 0\n0 1 0\n0 0 1\n3 0 2 1\n3 0 1 3\n3 0 3 2\n3 1 2 3\n");
        Write("tetra.wrl", "#VRML V2.0 utf8\nShape {\n geometry IndexedFaceSet {\n  coord Coordinate {\n"
                           "   point [ 0 0 0, 1 0 0, 0 1 0, 0 0 1 ]\n  }\n"
                           "  coordIndex [ 0 2 1 -1, 0 1 3 -1, 0 3 2 -1, 1 2 3 -1 ]\n }\n}\n");
        Vy::GZipCompress((m_folder / "tetra.wrl").string(), (m_folder / "tetra.wrz").string(), 6);
        Write("cube.inp", "*Node\n1,0,0,0\n2,1,0,0\n3,1,1,0\n4,0,1,0\n5,0,0,1\n6,1,0,1\n7,1,1,1\n8,0,1,1\n"
                          "*Element, type=C3D8\n1, 1,2,3,4,5,6,7,8\n");
        Write("tetra.pts", "0 0 0\n1 0 0\n0 1 0\n0 0 1\n");
        Write("tetra.asc", "0 0 0\n1 0 0\n0 1 0\n0 0 1\n");
        Write("tetra.npts", "0 0 0 -1 -1 -1\n1 0 0 1 0 0\n0 1 0 0 1 0\n0 0 1 0 0 1\n");
        AppTest::WriteBox3dm(m_folder / "box.3dm");
        const std::string ball = Ball(8);
        Write("ball-uint8-8x8x8-1.raw", ball);
        Write("ballvg.raw", ball);
        Write("ball.vgi", "{volume1}\n[file1]\nFileFormat = raw\nDatatype = unsigned integer\nBitsPerElement = 8\n"
                          "Size = 8 8 8\nName = ballvg.raw\ndatarange = 0 255\n{volumeprimitive1}\n[geometry]\n"
                          "resolution = 1 1 1\n");
        Write("planes.xml", R"(<planes><7 a="0" b="0" c="1" d="-0.5"/></planes>)");
        Write("cuboid.ftf", kFtf);
        Write("cuboid.txt", kFtf);
        // Broken files: the start of a file of the kind, then garbage.
        const std::pair<const char*, const char*> broken[] = {
            {"stl", "solid x\n facet normal 0 0 1\n  outer loop\n   vertex 0 0 zero\n"},
            {"obj", "v 0 0 0\nv 1 0\nf 1 2 9\ncurv 1 2\n"},
            {"ply", "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nend_header\nx\n"},
            {"ply2", "3\n1\nzero\n"},
            {"wrl", "#VRML V2.0 utf8\nShape { geometry IndexedFaceSet { coord Coordinate { point [ 0 0 zero"},
            {"wrz", "#VRML V2.0 utf8\nShape { geometry"},
            {"inp", "*Node\n1,zero,0\n*Element, type=C3D8\n1, 1,2\n"},
            {"pts", "0 0 zero\n"},
            {"asc", "0 0 zero\n"},
            {"npts", "0 0 zero\n"},
            {"3dm", "3D Geometry File Format       4\n"},
            {"raw", "x"},
            {"vgi", "{volume1}\n[file1]\nSize = zero\n"},
            {"xml", "<planes><7 a="},
            {"ftf", "$PIECE zero\n"},
            {"txt", "$PIECE zero\n"},
            {"qmv", "not a document"},
        };
        for (const auto& [kind, text] : broken)
            Write(std::string("broken.") + kind, text);
    }

    // The box the input at `path` spans, or nothing when it has no known one.
    static std::optional<ON_BoundingBox> Extent(const std::filesystem::path& path)
    {
        const std::string name = path.filename().string();
        if (name.rfind("broken.", 0) == 0)
            return std::nullopt;
        if (name == "box.3dm")
            return ON_BoundingBox(ON_3dPoint(0, 0, 0), ON_3dPoint(1, 2, 3));
        if (name == "ball-uint8-8x8x8-1.raw" || name == "ball.vgi")
            return ON_BoundingBox(ON_3dPoint(0, 0, 0), ON_3dPoint(8, 8, 8));
        for (const char* unit : {"tetra.", "cup.obj", "cube.inp", "box.qmv", "recent"})
            if (name.rfind(unit, 0) == 0)
                return ON_BoundingBox(ON_3dPoint(0, 0, 0), ON_3dPoint(1, 1, 1));
        return std::nullopt;
    }

    // The broken file of the input's kind.
    std::filesystem::path Broken(const std::filesystem::path& input) const
    {
        return m_folder / ("broken" + input.extension().string());
    }

    // Where the document file goes (the session writes it: that needs the
    // program's document).
    std::filesystem::path DocumentPath() const { return m_folder / "box.qmv"; }

    // The file for the dialog's filters ("*.stl;*.obj" …): of `kind` when it
    // is offered and given, else of the first pattern that names an input;
    // empty for none.
    std::wstring Find(const FileFilters& filters, const std::string& kind = {}) const
    {
        const std::vector<std::string> offered = Offered(filters);
        if (offered.empty())
            return {};
        const bool wanted = !kind.empty() && std::find(offered.begin(), offered.end(), kind) != offered.end();
        return Path(wanted ? kind : offered.front()).wstring();
    }

    // The kinds of input the filters offer, in their order, each once.
    std::vector<std::string> Offered(const FileFilters& filters) const
    {
        std::vector<std::string> kinds = Extensions(filters);
        std::erase_if(kinds, [&](const std::string& kind) { return Path(kind).empty(); });
        return kinds;
    }

    // The extensions the filters name ("*.stl" …), lower case, in their
    // order, each once; "*.*" names none.
    static std::vector<std::string> Extensions(const FileFilters& filters)
    {
        std::vector<std::string> kinds;
        for (const auto& entry : filters) {
            const std::wstring& patterns = entry.second;
            size_t start = 0;
            while (start <= patterns.size()) {
                const size_t end = std::min(patterns.find(L';', start), patterns.size());
                std::string pattern;
                for (wchar_t c : patterns.substr(start, end - start))
                    pattern += static_cast<char>(c >= L'A' && c <= L'Z' ? c - L'A' + L'a' : c & 0x7f);
                start = end + 1;
                if (pattern.rfind("*.", 0) != 0)
                    continue;
                const std::string kind = pattern.substr(2);
                if (!kind.empty() && kind != "*" && std::find(kinds.begin(), kinds.end(), kind) == kinds.end())
                    kinds.push_back(kind);
            }
        }
        return kinds;
    }

    // Every input file's path (the broken ones too).
    std::vector<std::filesystem::path> Files() const
    {
        std::vector<std::filesystem::path> files;
        for (const auto& entry : std::filesystem::directory_iterator(m_folder))
            files.push_back(entry.path());
        return files;
    }

private:
    static constexpr const char* kFtf = "$PIECE 1\n1 0\n100 3 1\n0 0 0\n1 2 3\n0 0 0\n0 0 0\n0 0 1\n";

    // The input of a kind, or empty.
    std::filesystem::path Path(const std::string& kind) const
    {
        static const std::pair<const char*, const char*> kFiles[] = {
            {"stl", "tetra.stl"},  {"obj", "cup.obj"},   {"ply", "tetra.ply"},
            {"ply2", "tetra.ply2"}, {"wrl", "tetra.wrl"},  {"wrz", "tetra.wrz"},
            {"inp", "cube.inp"},   {"pts", "tetra.pts"},   {"asc", "tetra.asc"},
            {"npts", "tetra.npts"}, {"3dm", "box.3dm"},    {"raw", "ball-uint8-8x8x8-1.raw"},
            {"vgi", "ball.vgi"},   {"xml", "planes.xml"},  {"ftf", "cuboid.ftf"},
            {"txt", "cuboid.txt"}, {"qmv", "box.qmv"},     {"q7t", "box.qmv"},
        };
        for (const auto& [name, file] : kFiles)
            if (kind == name)
                return m_folder / file;
        return {};
    }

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
    // n^3 bytes: 255 inside the ball about the centre, 0 outside.
    static std::string Ball(int n)
    {
        std::string bytes;
        for (int z = 0; z < n; ++z)
            for (int y = 0; y < n; ++y)
                for (int x = 0; x < n; ++x) {
                    const double c = (n - 1) / 2.0;
                    const double r = std::hypot(std::hypot(x - c, y - c), z - c);
                    bytes += static_cast<char>(r < n / 3.0 ? 255 : 0);
                }
        return bytes;
    }
    void Write(const std::string& name, const std::string& text) const
    {
        std::ofstream(m_folder / name, std::ios::binary) << text;
    }

    std::filesystem::path m_folder;
};

} // namespace SweepTest
