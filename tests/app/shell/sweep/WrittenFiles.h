// The files a run wrote, read back: every file in the run's folder (file
// dialogs that save name files there, folder browsers give folders in it).
// Meshes and models go through the program's own readers (STL, PLY, OBJ,
// VRML plain and gzipped, 3dm, the program's document), which must read
// them, and no value read may be NaN or infinite (a binary STL's facet
// normals are read from its bytes: the reader takes a broken normal as
// zero); every text file (tables, point lists, gzipped VRML once inflated)
// may hold no number written as "nan" or "inf". Binary files of other kinds
// (pictures, raw volumes) are only listed.
//
// What the files hold is weighed against the model they were written from
// (the command view's model before the run): from a model with mesh
// triangles a mesh file (STL, OBJ, VRML; PLY unless the model holds points
// too, which a PLY file may take instead) holds vertices and triangles, and
// from a model of points without triangles a PLY file holds vertices; a
// VRML file of a model of meshes alone holds the model's triangles, as
// shown or each body once. (B-rep bodies are written as far as they are
// tessellated, volumes not at all: they ask nothing of a mesh file.)
#pragma once

#include "app/frame/CTarnwickDoc.h"
#include "core/base/GZip.h"
#include "core/exchange/VRMLImporter.h"
#include "core/exchange/VRMLToVyModelConverter.h"
#include "core/exchange/VyxRhinoIO.h"
#include "core/formats/PlyReader.h"
#include "core/formats/VyxObjImporter.h"
#include "core/formats/VyxStlImporter.h"
#include "core/model/VymModel.h"
#include "tests/app/shell/sweep/ModelInspection.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstring>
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
    return std::any_of(points.begin(), points.end(), [](const Point& p) { return NotFinite(p); });
}

// Whether the bytes are a binary STL (header, count, 50 bytes a triangle)
// with a value that is no finite number: the first such triangle (1 on), or 0.
inline size_t NonFiniteBinaryStlTriangle(const std::string& bytes)
{
    if (bytes.size() < 84)
        return 0;
    uint32_t count = 0;
    std::memcpy(&count, bytes.data() + 80, 4);
    if (bytes.size() != 84 + 50 * uint64_t{count})
        return 0;
    for (size_t t = 0; t < count; ++t)
        for (size_t v = 0; v < 12; ++v) {
            float value = 0;
            std::memcpy(&value, bytes.data() + 84 + 50 * t + 4 * v, 4);
            if (!std::isfinite(value))
                return t + 1;
        }
    return 0;
}

// What the model a file was written from holds.
struct Source
{
    bool hasPoints = false;
    bool hasBrep = false;
    size_t meshTriangles = 0;
    size_t trianglesShown = 0;
    size_t trianglesOnce = 0;
};

// What a mesh or point file read back holds.
struct Held
{
    size_t vertices = 0;
    size_t triangles = 0;
};

inline void Weigh(const std::string& name, const std::string& kind, const Held& held, const Source& source,
                  std::vector<std::string>& faults)
{
    const bool surface = kind == "stl" || kind == "obj" || kind == "wrl" || kind == "wrz";
    const bool meshes = source.meshTriangles > 0 && (surface || !source.hasPoints);
    const bool points = kind == "ply" && source.hasPoints && source.meshTriangles == 0;
    if (held.vertices == 0 && (meshes || points))
        faults.push_back(name + " holds no vertex, written from a model with " + (meshes ? "triangles" : "points"));
    if (held.triangles == 0 && meshes)
        faults.push_back(name + " holds no triangle, written from a model with triangles");
    if ((kind == "wrl" || kind == "wrz") && !source.hasBrep && !source.hasPoints && source.trianglesShown > 0 &&
        held.triangles != source.trianglesShown && held.triangles != source.trianglesOnce)
        faults.push_back(name + " holds " + std::to_string(held.triangles) + " triangles where the model shows " +
                         std::to_string(source.trianglesShown) + " (" + std::to_string(source.trianglesOnce) +
                         " each body once)");
}

// The faults of one file, in words (empty: it reads back well).
inline std::vector<std::string> ReadBack(const std::filesystem::path& path, const Source& source = {})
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
    // A model read back whole (OBJ, VRML): its faults, NaN and counts.
    const auto inspect = [&](const Vy::VymModel& model, Held& held) {
        ModelInspector inspector;
        inspector.Inspect(model, name);
        for (const std::string& fault : inspector.Result().faults)
            faults.push_back("read back: " + fault);
        if (inspector.Result().hasNaN)
            faults.push_back(name + " holds NaN");
        held.triangles = inspector.Result().trianglesShown;
        for (const auto& [where, mesh] : inspector.Result().meshes)
            if (mesh->GetVertexArray())
                held.vertices += mesh->GetVertexArray()->size();
    };
    try {
        if (kind == "stl") {
            std::vector<boost::intrusive_ptr<Vy::VyaMesh>> meshes;
            if (!Vy::VyxStlImporter::ImportSTL(wide.c_str(), meshes))
                faults.push_back(name + " cannot be read back as STL");
            Held held;
            for (const auto& mesh : meshes)
                if (mesh && mesh->GetVertexArray()) {
                    if (AnyNaN(*mesh->GetVertexArray()))
                        faults.push_back(name + " holds a NaN vertex");
                    held.vertices += mesh->GetVertexArray()->size();
                    held.triangles += mesh->GetVertexIndexArray() ? mesh->GetVertexIndexArray()->size() : 0;
                }
            if (const size_t triangle = NonFiniteBinaryStlTriangle(bytes))
                faults.push_back(name + " holds a value that is no finite number in triangle " +
                                 std::to_string(triangle));
            Weigh(name, kind, held, source, faults);
        } else if (kind == "obj") {
            const auto model = Vy::VymModel::CreateModel();
            std::vector<boost::intrusive_ptr<Vy::VymMesh>> meshes;
            std::string why;
            if (!Vy::VyxObjImporter().Import(wide.c_str(), model, meshes, &why))
                faults.push_back(name + " cannot be read back as OBJ: " + why);
            Held held;
            for (const auto& mesh : meshes)
                if (const auto primitive = mesh ? mesh->GetPrimitive() : nullptr) {
                    if (primitive->GetVertexArray()) {
                        held.vertices += primitive->GetVertexArray()->size();
                        if (AnyNaN(*primitive->GetVertexArray()))
                            faults.push_back(name + " holds a NaN vertex");
                    }
                    held.triangles += primitive->GetVertexIndexArray() ? primitive->GetVertexIndexArray()->size() : 0;
                }
            Weigh(name, kind, held, source, faults);
        } else if (kind == "wrl" || kind == "wrz") {
            struct Patient : Vy::VRMLImporterNS::VRMLImporterProgressObserver
            {
                bool OnProgress(const std::pair<uint64_t, uint64_t>&) override { return true; }
            } patient;
            Vy::VRMLImporterNS::VRMLImporter importer;
            const auto model = Vy::VymModel::CreateModel();
            if (!importer.Import(path.string().c_str(), patient) ||
                !Vy::VRMLImporterNS::VRMLToVyModelConverter().Convert(&importer, model)) {
                faults.push_back(name + " cannot be read back as VRML");
            } else {
                Held held;
                inspect(*model, held);
                Weigh(name, kind, held, source, faults);
            }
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
            Weigh(name, kind, Held{points.size(), faces.size()}, source, faults);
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
                                                     const WrittenFiles::Source& source = {},
                                                     const std::set<std::string>& skip = {})
{
    std::vector<std::string> faults;
    std::error_code error;
    for (std::filesystem::recursive_directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error)) {
        if (!it->is_regular_file() || skip.count(it->path().filename().string()))
            continue;
        for (std::string& fault : WrittenFiles::ReadBack(it->path(), source))
            faults.push_back("written file: " + fault);
    }
    return faults;
}

} // namespace SweepTest
