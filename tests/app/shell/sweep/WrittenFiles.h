// The files a run wrote, read back: every file in the run's folder (file
// dialogs that save name files there, folder browsers give folders in it).
// Meshes and models go through the program's own readers (STL, PLY, 3dm,
// the program's document), which must read them, and no value read may be
// NaN; every text file (OBJ, VRML, tables, point lists, gzipped VRML once
// inflated) may hold no number written as "nan" or "inf". Binary files of
// other kinds (pictures, raw volumes) are only listed.
#pragma once

#include "app/frame/CTarnwickDoc.h"
#include "core/base/GZip.h"
#include "core/exchange/VyxRhinoIO.h"
#include "core/formats/PlyReader.h"
#include "core/formats/VyxStlImporter.h"
#include "core/model/VymModel.h"
#include "tests/app/shell/sweep/ModelInspection.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace SweepTest {

namespace WrittenFiles {

inline std::string Extension(const std::filesystem::path& path)
{
    std::string extension = path.extension().string();
    for (char& c : extension)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return extension.empty() ? extension : extension.substr(1);
}

inline std::string ReadAll(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Text: no NUL byte and no control byte but tab, CR and LF in the first 64 KiB.
inline bool IsText(const std::string& bytes)
{
    const size_t end = std::min<size_t>(bytes.size(), 65536);
    for (size_t i = 0; i < end; ++i) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (c < 0x20 && c != '\t' && c != '\r' && c != '\n')
            return false;
    }
    return true;
}

// The line of the first number written as nan or inf (any case, any sign,
// "nan(...)" too), or 0.
inline size_t NonNumberLine(const std::string& text)
{
    size_t line = 1;
    std::string word;
    const auto bad = [](std::string w) {
        for (char& c : w)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (!w.empty() && (w[0] == '-' || w[0] == '+'))
            w.erase(0, 1);
        return w == "nan" || w.rfind("nan(", 0) == 0 || w == "inf" || w == "infinity" || w == "1.#qnan" ||
               w == "1.#ind" || w == "1.#inf";
    };
    for (size_t i = 0; i <= text.size(); ++i) {
        const char c = i < text.size() ? text[i] : '\n';
        const bool separator = std::isspace(static_cast<unsigned char>(c)) || c == ',' || c == ';' || c == '[' ||
                               c == ']' || c == '{' || c == '}' || c == '=' || c == '"' || c == '\'' || c == '<' ||
                               c == '>' || c == '|';
        if (!separator) {
            word += c;
            continue;
        }
        if (bad(word))
            return line;
        word.clear();
        if (c == '\n')
            ++line;
    }
    return 0;
}

template <class Point> bool AnyNaN(const std::vector<Point>& points)
{
    return std::any_of(points.begin(), points.end(),
                       [](const Point& p) { return std::isnan(p.x) || std::isnan(p.y) || std::isnan(p.z); });
}

// The faults of one file, in words (empty: it reads back well).
inline std::vector<std::string> ReadBack(const std::filesystem::path& path)
{
    std::vector<std::string> faults;
    const std::string name = path.filename().string();
    const std::string kind = Extension(path);
    const std::wstring wide = path.wstring();
    std::string bytes = ReadAll(path);
    if (kind == "wrz") {
        const std::filesystem::path inflated = path.string() + ".inflated";
        if (!Vy::GZipDecompress(path.string(), inflated.string()))
            faults.push_back(name + " cannot be inflated");
        bytes = ReadAll(inflated);
        std::filesystem::remove(inflated);
    }
    if (IsText(bytes))
        if (const size_t line = NonNumberLine(bytes))
            faults.push_back(name + " holds nan or inf in line " + std::to_string(line));
    try {
        if (kind == "stl") {
            std::vector<boost::intrusive_ptr<Vy::VyaMesh>> meshes;
            if (!Vy::VyxStlImporter::ImportSTL(wide.c_str(), meshes))
                faults.push_back(name + " cannot be read back as STL");
            for (const auto& mesh : meshes)
                if (mesh && mesh->GetVertexArray() && AnyNaN(*mesh->GetVertexArray()))
                    faults.push_back(name + " holds a NaN vertex");
        } else if (kind == "ply") {
            std::vector<ON_3dPoint> points;
            std::vector<ON_3dVector> normals;
            std::vector<ON_Color> colours;
            std::vector<unsigned short> labels;
            std::vector<Vy::VyaMeshPrimitive::TriangleIndex> faces;
            std::string why;
            if (!Vy::ReadPly(wide.c_str(), points, normals, colours, &labels, &faces, &why))
                faults.push_back(name + " cannot be read back as PLY: " + why);
            if (AnyNaN(points) || AnyNaN(normals))
                faults.push_back(name + " holds a NaN point or normal");
        } else if (kind == "3dm" || kind == "qmv") {
            CTarnwickDoc document;
            ModelInspector inspector;
            if (kind == "3dm") {
                const auto model = Vy::VymModel::CreateModel();
                Vy::VyxRhinoIO().Import(wide.c_str(), model, nullptr);
                inspector.Inspect(*model, name);
            } else {
                // The plain read of the file, without the program's load
                // thread, progress display and palette upkeep.
                if (!document.Vy::VywDocument::OnOpenDocument(wide.c_str()))
                    faults.push_back(name + " cannot be read back as a document");
                inspector.Inspect(*document.GetVymModel(), name + "/model1");
                inspector.Inspect(*document.GetSecondModel(), name + "/model2");
                inspector.Inspect(*document.GetEdgeMarkedMeshModel(), name + "/model3");
            }
            for (const std::string& fault : inspector.Result().faults)
                faults.push_back("read back: " + fault);
            if (inspector.Result().hasNaN)
                faults.push_back(name + " holds NaN");
        }
    } catch (const std::exception& e) {
        faults.push_back(name + " cannot be read back: " + e.what());
    }
    return faults;
}

} // namespace WrittenFiles

// Every file under `folder` but those of `skip` (paths), read back.
inline std::vector<std::string> ReadBackWrittenFiles(const std::filesystem::path& folder,
                                                     const std::set<std::string>& skip = {})
{
    std::vector<std::string> faults;
    std::error_code error;
    for (std::filesystem::recursive_directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error)) {
        if (!it->is_regular_file() || skip.count(it->path().filename().string()))
            continue;
        for (std::string& fault : WrittenFiles::ReadBack(it->path()))
            faults.push_back("written file: " + fault);
    }
    return faults;
}

} // namespace SweepTest
