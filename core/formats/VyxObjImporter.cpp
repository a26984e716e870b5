#include "core/formats/VyxObjImporter.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <memory>
#include <stdexcept>
#include <string_view>
#include <utility>

#include <boost/lexical_cast.hpp>
#include <boost/make_shared.hpp>

#include "core/base/StringUtil.h"
#include "core/formats/InputFile.h"
#include "core/model/MaterialGloss.h"
#include "core/model/VymFileTexture.h"
#include "core/model/VymMaterial.h"
#include "core/model/VymMesh.h"
#include "core/model/VymModel.h"
#include "core/geometry/PlanarFaceTriangulation.h"
#include "mesh/VyaMesh.h"
#include "platform/opennurbs/ON_Line.h"
#include "platform/opennurbs/ON_Material.h"
#include "platform/mfc/CString.h"

namespace Vy {

boost::intrusive_ptr<VymFileTexture> VyxObjElementCreator::OnCreateTexture(boost::intrusive_ptr<VymModel> model)
{
    return model->Create<VymFileTexture>();
}

boost::intrusive_ptr<VymMesh> VyxObjElementCreator::OnCreateMesh(boost::intrusive_ptr<VymModel> model)
{
    return model->Create<VymMesh>();
}

boost::intrusive_ptr<VymMaterial> VyxObjElementCreator::OnCreateMaterial(boost::intrusive_ptr<VymModel> model)
{
    return model->Create<VymMaterial>();
}

namespace {

using TriangleIndex = VyaMeshPrimitive::TriangleIndex;

// A material of the MTL file with its texture; either may be empty.
struct MaterialEntry
{
    boost::intrusive_ptr<VymMaterial> material;
    boost::intrusive_ptr<VymFileTexture> texture;
};

using MaterialTable = std::map<std::string, MaterialEntry>;

// One face corner: position, texture and normal index, 0-based, -1 for none.
struct Corner
{
    int64_t position = -1;
    int64_t texture = -1;
    int64_t normal = -1;
};

// The words of an OBJ or MTL line: runs of blanks and tabs separate them
// (exporters indent material files with tabs).
std::vector<std::string_view> SplitWords(std::string_view line)
{
    return SplitTokens(line, " \t");
}

template <class T>
bool ReadNumber(std::string_view token, T& value)
{
    return boost::conversion::try_lexical_convert(token.data(), token.size(), value);
}

// Up to `count` numbers from tokens[1...]; reading stops at the first token
// that is not a number, which goes to `bad` when given; what is not read
// stays 0.
std::array<double, 3> ReadNumbers(const std::vector<std::string_view>& tokens, size_t count,
                                  std::string* bad = nullptr)
{
    std::array<double, 3> values = {0.0, 0.0, 0.0};
    for (size_t i = 0; i < count && i + 1 < tokens.size(); ++i)
        if (!ReadNumber(tokens[i + 1], values[i]))
        {
            if (bad)
                bad->assign(tokens[i + 1]);
            break;
        }
    return values;
}

// "p", "p/t", "p//n", "p/t/n": the parts lie around the last and the
// second-to-last slash; a missing number is 0. False when a present part is
// not an integer.
bool ParseFaceCorner(std::string_view token, int& position, int& texture, int& normal)
{
    position = texture = normal = 0;
    const auto read = [](std::string_view part, int& value) { return part.empty() || ReadNumber(part, value); };
    const size_t last = token.rfind('/');
    if (last == std::string_view::npos)
        return read(token, position);
    const size_t secondLast = last == 0 ? std::string_view::npos : token.rfind('/', last - 1);
    if (secondLast == std::string_view::npos)
        return read(token.substr(0, last), position) && read(token.substr(last + 1), texture);
    return read(token.substr(0, secondLast), position) &&
           read(token.substr(secondLast + 1, last - secondLast - 1), texture) && read(token.substr(last + 1), normal);
}

// 1-based or negative (counted back from the end of a list of `size`)
// indices to 0-based; 0 means none (-1).
int64_t ConvertIndex(int index, size_t size)
{
    if (index > 0)
        return int64_t(index) - 1;
    if (index < 0)
        return int64_t(index) + int64_t(size);
    return -1;
}

bool Inside(int64_t index, size_t size)
{
    return index >= 0 && uint64_t(index) < size;
}

bool IsFinite(const ON_3dPoint& point)
{
    return std::isfinite(point.x) && std::isfinite(point.y) && std::isfinite(point.z);
}

// The words of a line from `first` on, with the blanks between them as
// written: a name that holds blanks (a material's, a file's). Empty when the
// line has no such word.
std::string_view RestOfLine(const std::vector<std::string_view>& tokens, size_t first)
{
    if (tokens.size() <= first)
        return {};
    const char* begin = tokens[first].data();
    return std::string_view(begin, size_t(tokens.back().data() + tokens.back().size() - begin));
}

// `name` (the file's bytes, whatever their encoding) in `folder`.
std::wstring FileIn(const std::wstring& folder, std::string_view name)
{
    return folder + CString::FromNativePath(name).GetString();
}

// The files a library or picture line names in `folder`, from its word
// `first` on: the whole rest of the line when it names a file there (a name
// with blanks, as some programs write it), else each word (the format lets
// "mtllib" list several libraries). Names are found by their bytes, as the
// OBJ file itself is.
std::vector<std::wstring> NamedFiles(const std::vector<std::string_view>& tokens, size_t first,
                                     const std::wstring& folder)
{
    std::vector<std::wstring> files;
    if (tokens.size() <= first)
        return files;
    if (tokens.size() > first + 1)
    {
        const std::wstring whole = FileIn(folder, RestOfLine(tokens, first));
        std::error_code error;
        if (std::filesystem::is_regular_file(CString(whole.c_str()).ToNativePath(), error))
            return {whole};
    }
    for (size_t i = first; i < tokens.size(); ++i)
        files.push_back(FileIn(folder, tokens[i]));
    return files;
}

// Reads the MTL file into the table. False when it cannot be opened.
bool LoadMtlFile(const std::wstring& path, boost::intrusive_ptr<VymModel> model, MaterialTable& table,
                 VyxObjElementCreator& creator)
{
    std::ifstream stream;
    if (!OpenInputFile(path, stream))
        return false;
    std::wstring folder;
    std::wstring name;
    SplitFileName(path, folder, name);

    MaterialEntry* current = nullptr;
    std::string line;
    for (size_t number = 1; ReadTextLine(stream, line); ++number)
    {
        DropByteOrderMark(line, number);
        const auto tokens = SplitWords(line);
        if (tokens.empty())
            continue;
        const std::string_view key = tokens[0];
        if (key == "newmtl")
        {
            if (tokens.size() < 2)
                continue;
            MaterialEntry& entry = table[std::string(RestOfLine(tokens, 1))];
            entry.material = creator.OnCreateMaterial(model);
            current = &entry;
            continue;
        }
        if (!current || !current->material)
            continue;
        if (key == "Ka" || key == "Kd" || key == "Ks")
        {
            const auto rgb = ReadNumbers(tokens, 3);
            ON_Color color;
            color.SetFractionalRGB(rgb[0], rgb[1], rgb[2]);
            const auto front = current->material->GetModifiablePrimitive(0);
            if (!front)
                continue;
            (key == "Ka" ? front->m_ambient : key == "Kd" ? front->m_diffuse : front->m_specular) = color;
        }
        else if (key == "Ns")
        {
            const double shine = ReadNumbers(tokens, 1)[0];
            if (const auto front = current->material->GetModifiablePrimitive(0))
                front->SetShine(ShineOfGloss(shine / 128.0));
        }
        else if (key == "map_Kd" && tokens.size() >= 2)
        {
            auto texture = creator.OnCreateTexture(model);
            texture->SetTextureFilePath(NamedFiles(tokens, 1, folder).front());
            current->texture = texture;
        }
    }
    return true;
}

// Whether triangles (a, b, c) and (a, c, d) both face the way the quad
// (a, b, c, d) does (Newell's normal); false when one is turned over, which
// happens when the diagonal a-c runs outside the quad.
bool SplitStaysInside(const ON_3dPoint& a, const ON_3dPoint& b, const ON_3dPoint& c, const ON_3dPoint& d)
{
    const ON_3dVector normal = NewellNormal({a, b, c, d});
    const ON_3dVector first = ON_CrossProduct(b - a, c - a);
    const ON_3dVector second = ON_CrossProduct(c - a, d - a);
    return !(first * normal < 0.0 || second * normal < 0.0);
}

class ObjReader
{
public:
    ObjReader(boost::intrusive_ptr<VymModel> model, VyxObjElementCreator& creator,
              std::vector<boost::intrusive_ptr<VymMesh>>& meshes, std::vector<std::string>& comments)
        : m_model(std::move(model)), m_creator(creator), m_meshes(meshes), m_comments(comments)
    {
    }

    size_t DroppedFaces() const { return m_droppedFaces; }
    const std::vector<std::wstring>& MissingLibraries() const { return m_missingLibraries; }

    // False at a line with a keyword outside the subset read here; the
    // reason (its line number and keyword) goes to `why` when given.
    bool Read(std::istream& stream, const std::wstring& path, std::string* why)
    {
        std::wstring name;
        SplitFileName(path, m_folder, name);
        m_start.material = m_creator.OnCreateMaterial(m_model);
        m_entry = m_start;

        std::string line;
        std::string next;
        size_t lineNumber = 0;
        while (ReadTextLine(stream, line))
        {
            const size_t first = ++lineNumber;
            DropByteOrderMark(line, first);
            if (line.empty())
                continue;
            while (!line.empty() && line.back() == '\\' && ReadTextLine(stream, next))
            {
                ++lineNumber;
                line.pop_back();
                line += next;
            }
            const auto tokens = SplitWords(line);
            if (tokens.empty())
                continue;
            m_badNumber.clear();
            if (!HandleLine(tokens, line))
                return FailWith(why, "line " + std::to_string(first) + ": " +
                                         (m_badNumber.empty() ? "the keyword \"" + std::string(tokens[0]) +
                                                                    "\" is not one this reader takes"
                                                              : "\"" + m_badNumber + "\" is not a number"));
        }
        return true;
    }

private:
    bool HandleLine(const std::vector<std::string_view>& tokens, const std::string& line)
    {
        const std::string_view key = tokens[0];
        if (key == "o" || key == "p" || key == "l")
            return true;
        if (key == "mtllib")
        {
            // Each library is read once, however often it is named.
            for (const std::wstring& library : NamedFiles(tokens, 1, m_folder))
                if (m_libraries.insert(library).second && !LoadMtlFile(library, m_model, m_materials, m_creator))
                    m_missingLibraries.push_back(library);
            return true;
        }
        if (key == "v")
        {
            const auto xyz = ReadNumbers(tokens, 3, &m_badNumber);
            if (!m_badNumber.empty())
                return false;
            m_positions->emplace_back(xyz[0], xyz[1], xyz[2]);
            return true;
        }
        if (key == "vt")
        {
            const auto uv = ReadNumbers(tokens, 2, &m_badNumber);
            if (!m_badNumber.empty())
                return false;
            m_textures->emplace_back(uv[0], uv[1]);
            return true;
        }
        if (key == "vn")
        {
            const auto xyz = ReadNumbers(tokens, 3, &m_badNumber);
            if (!m_badNumber.empty())
                return false;
            m_normals->emplace_back(xyz[0], xyz[1], xyz[2]);
            return true;
        }
        if (key == "f")
        {
            ReadFace(tokens);
            return true;
        }
        if (key == "g")
        {
            if (tokens.size() >= 2)
            {
                m_group.assign(tokens[1]);
                CreateObjMesh();
            }
            return true;
        }
        if (key == "usemtl")
        {
            if (tokens.size() >= 2)
            {
                // A material's name is the rest of the line, blanks and
                // all; one named by its first word alone is found as well.
                std::string name(RestOfLine(tokens, 1));
                if (!m_materials.count(name) && m_materials.count(std::string(tokens[1])))
                    name.assign(tokens[1]);
                m_entry = m_materials[name];
                CreateObjMesh();
            }
            return true;
        }
        if (key.front() == '#')
        {
            m_comments.push_back(line);
            return true;
        }
        return key.front() == 's';
    }

    void CreateObjMesh()
    {
        auto mesh = m_creator.OnCreateMesh(m_model);
        mesh->SetName(CreateUnicodeString(m_group));
        mesh->SetMaterial(m_entry.material);
        mesh->SetTexture(m_entry.texture);
        boost::intrusive_ptr<VyaMesh> primitive(new VyaMesh);
        primitive->SetVertexArray(m_positions);
        primitive->SetTextureUVArray(m_textures);
        primitive->SetNormalArray(m_normals);
        primitive->SetVertexIndexArray(std::make_shared<VyaMeshPrimitive::TriangleIndexArray>());
        primitive->SetTextureUVIndexArray(std::make_shared<VyaMeshPrimitive::TriangleIndexArray>());
        primitive->SetNormalIndexArray(std::make_shared<VyaMeshPrimitive::IndexArray>(
            std::in_place_index<VyaMeshPrimitive::kPerCorner>));
        mesh->SetPrimitive(primitive);
        m_meshes.push_back(mesh);
        m_current = primitive;
    }

    void ReadFace(const std::vector<std::string_view>& tokens)
    {
        if (!m_current)
            CreateObjMesh();
        std::vector<Corner> corners;
        corners.reserve(tokens.size() - 1);
        for (size_t i = 1; i < tokens.size(); ++i)
        {
            int position = 0;
            int texture = 0;
            int normal = 0;
            if (!ParseFaceCorner(tokens[i], position, texture, normal))
                continue;
            corners.push_back({ConvertIndex(position, m_positions->size()), ConvertIndex(texture, m_textures->size()),
                               ConvertIndex(normal, m_normals->size())});
        }
        if (corners.size() < 3)
            return;
        // Every geometric step below reads the positions: a face naming one
        // that does not exist, or one that is not finite ("nan", "inf"), is
        // dropped whole before any of them, and counted.
        for (const Corner& corner : corners)
            if (!Inside(corner.position, m_positions->size()) ||
                !IsFinite((*m_positions)[size_t(corner.position)]))
            {
                ++m_droppedFaces;
                return;
            }
        // A corner that names the position of the one before it (a welded
        // corner, a polygon closed by repeating its first corner) adds no
        // side: it is passed over, so that no triangle runs twice along one
        // edge. A face left without three corners spans no plane: dropped
        // and counted, as one of five or more corners that span none.
        std::vector<Corner> distinct;
        distinct.reserve(corners.size());
        for (const Corner& corner : corners)
            if (distinct.empty() || corner.position != distinct.back().position)
                distinct.push_back(corner);
        while (distinct.size() > 1 && distinct.back().position == distinct.front().position)
            distinct.pop_back();
        corners.swap(distinct);
        if (corners.size() < 3)
        {
            ++m_droppedFaces;
            return;
        }
        if (corners.size() == 3)
            AddTriangle(corners[0], corners[1], corners[2]);
        else if (corners.size() == 4)
            AddQuad(corners);
        else
            AddPolygon(corners);
    }

    // Adds one triangle: its texture (normal) indices go along while the
    // texture (normal) index list is still in step with the triangles.
    void AddTriangle(const Corner& a, const Corner& b, const Corner& c)
    {
        auto& vertexIndices = *m_current->GetModifiableVertexIndexArray();
        if (!Inside(a.position, m_positions->size()) || !Inside(b.position, m_positions->size()) ||
            !Inside(c.position, m_positions->size()))
            return;
        vertexIndices.emplace_back(size_t(a.position), size_t(b.position), size_t(c.position));

        auto& textureIndices = *m_current->GetModifiableTextureUVIndexArray();
        if (textureIndices.size() + 1 == vertexIndices.size() && Inside(a.texture, m_textures->size()) &&
            Inside(b.texture, m_textures->size()) && Inside(c.texture, m_textures->size()))
            textureIndices.emplace_back(size_t(a.texture), size_t(b.texture), size_t(c.texture));

        auto& normalIndices = std::get<VyaMeshPrimitive::kPerCorner>(*m_current->GetModifiableNormalIndexArray());
        if (normalIndices.size() + 1 == vertexIndices.size() && Inside(a.normal, m_normals->size()) &&
            Inside(b.normal, m_normals->size()) && Inside(c.normal, m_normals->size()))
            normalIndices.emplace_back(size_t(a.normal), size_t(b.normal), size_t(c.normal));
    }

    // Two triangles around the corner farthest from the two sides it does not
    // touch (all four sides take part).
    void AddQuad(std::vector<Corner> corners)
    {
        const auto& positions = *m_positions;
        const auto point = [&](size_t i) { return positions[size_t(corners[i % 4].position)]; };
        size_t start = 0;
        double best = 0.0;
        for (size_t c = 0; c < 4; ++c)
        {
            const ON_Line opposite1(point(c + 1), point(c + 2));
            const ON_Line opposite2(point(c + 2), point(c + 3));
            const double value = std::min(opposite1.DistanceTo(point(c)), opposite2.DistanceTo(point(c)));
            if (value > best)
            {
                best = value;
                start = c;
            }
        }
        // In a quad with a reflex corner the rule can choose the diagonal that
        // runs outside; the two triangles then face opposite ways, and only
        // the other diagonal covers the quad.
        if (!SplitStaysInside(point(start), point(start + 1), point(start + 2), point(start + 3)))
            start = (start + 1) % 4;
        std::rotate(corners.begin(), corners.begin() + ptrdiff_t(start), corners.end());
        AddTriangle(corners[0], corners[1], corners[2]);
        AddTriangle(corners[0], corners[2], corners[3]);
    }

    // Five or more corners: triangles over the face's own corners, so a side
    // it shares with a neighbour stays a side of both. A face that spans no
    // plane is dropped and counted.
    void AddPolygon(const std::vector<Corner>& corners)
    {
        const size_t n = corners.size();
        std::vector<ON_3dPoint> points(n);
        for (size_t i = 0; i < n; ++i)
            points[i] = (*m_positions)[size_t(corners[i].position)];
        std::vector<FaceTriangle> triangles;
        if (!TriangulateFaceCorners(points, triangles))
        {
            ++m_droppedFaces;
            return;
        }
        for (const FaceTriangle& t : triangles)
            AddTriangle(corners[t[0]], corners[t[1]], corners[t[2]]);
    }

    boost::intrusive_ptr<VymModel> m_model;
    VyxObjElementCreator& m_creator;
    std::vector<boost::intrusive_ptr<VymMesh>>& m_meshes;
    std::vector<std::string>& m_comments;

    std::wstring m_folder;
    std::shared_ptr<VyaMeshPrimitive::VertexArray> m_positions = std::make_shared<VyaMeshPrimitive::VertexArray>();
    std::shared_ptr<VyaMeshPrimitive::UVArray> m_textures = std::make_shared<VyaMeshPrimitive::UVArray>();
    std::shared_ptr<VyaMeshPrimitive::NormalArray> m_normals = std::make_shared<VyaMeshPrimitive::NormalArray>();
    MaterialTable m_materials;
    std::set<std::wstring> m_libraries;
    std::vector<std::wstring> m_missingLibraries;
    size_t m_droppedFaces = 0;
    std::string m_badNumber;   // a coordinate of the line read that is not a number
    MaterialEntry m_start;
    MaterialEntry m_entry;
    std::string m_group;
    boost::intrusive_ptr<VyaMesh> m_current;
};

size_t IndexCount(const std::shared_ptr<const VyaMeshPrimitive::IndexArray>& indices)
{
    return indices ? std::visit([](const auto& list) { return list.size(); }, *indices) : 0;
}

// Smooth normals over the positions the mesh's triangles use. The meshes of
// one file share its whole position list, and a file of many "usemtl" or
// "g" runs makes a mesh per run: a pass over the whole list for each would
// cost runs times positions. The normals and their numbering are those made
// over the whole list (a position no triangle uses gets none, and the rest
// keep their order). `slot` is scratch of the caller's, kNoSlot throughout
// on entry and on return.
constexpr size_t kNoSlot = ~size_t{0};

void CreateNormalsOverUsedPositions(VyaMeshPrimitive& primitive, std::vector<size_t>& slot)
{
    const auto positions = primitive.GetVertexArray();
    const auto triangles = primitive.GetVertexIndexArray();
    if (!positions || !triangles)
        return;
    if (slot.size() < positions->size())
        slot.resize(positions->size(), kNoSlot);
    std::vector<size_t> used;
    bool inside = true;
    for (const TriangleIndex& triangle : *triangles)
        for (size_t corner = 0; corner < 3 && inside; ++corner)
        {
            inside = triangle[corner] < positions->size();
            if (inside && slot[triangle[corner]] == kNoSlot)
            {
                slot[triangle[corner]] = 0;
                used.push_back(triangle[corner]);
            }
        }
    if (!inside || used.size() == positions->size())
    {
        for (const size_t position : used)
            slot[position] = kNoSlot;
        if (inside)   // (a mesh of the caller's that points outside its positions is left alone)
            primitive.CreateNormalPerVertex();
        return;
    }
    std::sort(used.begin(), used.end());
    auto ownPositions = std::make_shared<VyaMeshPrimitive::VertexArray>(used.size());
    for (size_t i = 0; i < used.size(); ++i)
    {
        slot[used[i]] = i;
        (*ownPositions)[i] = (*positions)[used[i]];
    }
    auto ownTriangles = std::make_shared<VyaMeshPrimitive::TriangleIndexArray>(*triangles);
    for (TriangleIndex& triangle : *ownTriangles)
        for (size_t corner = 0; corner < 3; ++corner)
            triangle[corner] = slot[triangle[corner]];
    for (const size_t position : used)
        slot[position] = kNoSlot;

    VyaMesh part;
    part.SetCreaseAngle(primitive.GetCreaseAngle());
    part.SetVertexArray(std::move(ownPositions));
    part.SetVertexIndexArray(std::move(ownTriangles));
    part.CreateNormalPerVertex();
    primitive.SetNormalArray(part.GetModifiableNormalArray());
    primitive.SetNormalIndexArray(part.GetModifiableNormalIndexArray());
}

// Leaves every mesh with one normal index per triangle (smooth normals are
// made where the file's ran out) and texture indices one per triangle or
// none at all.
void FinishMeshes(const std::vector<boost::intrusive_ptr<VymMesh>>& meshes)
{
    std::vector<size_t> slot;
    for (const auto& mesh : meshes)
    {
        if (!mesh || !mesh->GetPrimitive())
            continue;
        const auto triangles = mesh->GetPrimitive()->GetVertexIndexArray();
        if (!triangles || triangles->empty())
            continue;
        const auto primitive = mesh->GetModifiablePrimitive();
        if (IndexCount(primitive->GetNormalIndexArray()) != triangles->size())
            CreateNormalsOverUsedPositions(*primitive, slot);
        const auto textureIndices = primitive->GetTextureUVIndexArray();
        if (!textureIndices || textureIndices->size() != triangles->size())
        {
            primitive->SetTextureUVArray(nullptr);
            primitive->SetTextureUVIndexArray(nullptr);
        }
    }
}

} // namespace

VyxObjImporter::VyxObjImporter() : m_creator(boost::make_shared<VyxObjElementCreator>())
{
}

VyxObjImporter::VyxObjImporter(const VyxObjImporter& other) = default;
VyxObjImporter& VyxObjImporter::operator=(const VyxObjImporter& other) = default;
VyxObjImporter::~VyxObjImporter() = default;

void VyxObjImporter::SetElementCreator(boost::shared_ptr<VyxObjElementCreator> creator)
{
    if (!creator)
        throw std::invalid_argument("an OBJ importer needs an element creator");
    m_creator = std::move(creator);
}

bool VyxObjImporter::Import(const wchar_t* path, boost::intrusive_ptr<VymModel> model,
                            std::vector<boost::intrusive_ptr<VymMesh>>& meshes, std::string* why)
{
    m_comments.clear();
    m_droppedFaces = 0;
    m_missingLibraries.clear();
    if (!path || !model)
        return FailWith(why, "no file or no model");
    std::ifstream stream;
    if (!OpenInputFile(path, stream, why))
        return false;
    ObjReader reader(model, *m_creator, meshes, m_comments);
    const bool complete = reader.Read(stream, path, why);
    m_droppedFaces = reader.DroppedFaces();
    m_missingLibraries = reader.MissingLibraries();
    FinishMeshes(meshes);
    return complete;
}

} // namespace Vy
