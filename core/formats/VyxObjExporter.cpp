#include "core/formats/VyxObjExporter.h"

#include <charconv>
#include <cmath>
#include <deque>
#include <cstdio>
#include <filesystem>
#include <tuple>
#include <unordered_map>
#include <variant>

#include "core/base/StringUtil.h"
#include "core/model/MaterialGloss.h"
#include "core/model/VymFileTexture.h"
#include "core/model/VymMaterial.h"
#include "core/model/VymMesh.h"
#include "platform/opennurbs/ON_Material.h"
#include "platform/mfc/CString.h"
#include "platform/win32/ReplacingFile.h"

namespace Vy {

namespace {

// A file name or path as the system's bytes: names that are not UTF-8 keep
// their bytes (the file written, the .mtl and texture names inside the file),
// as every other writer keeps them.
std::string NativeBytes(const std::wstring& path)
{
    return CString(path.c_str()).ToNativePath();
}

// A name as one word of an OBJ or MTL line: readers split "g", "mtllib"
// and "map_Kd" lines into words (the format lets those lines list several
// names), so a blank would cut the name, and a line break inside it would
// end the line. Blanks and control characters become "_".
std::wstring OneWord(std::wstring name)
{
    for (wchar_t& c : name)
        if (c == L' ' || c < 0x20 || c == 0x7F)
            c = L'_';
    return name;
}

using TriangleIndex = VyaMeshPrimitive::TriangleIndex;

constexpr const char* kLineEnd = "\r\n";

// A strict weak order on doubles that keeps +0 and -0 equal and puts every
// NaN after all numbers, equal among themselves (plain < is no order with
// NaN, which a map must not be given).
auto OrderKey(double value)
{
    return std::isnan(value) ? std::make_tuple(1, 0.0) : std::make_tuple(0, value);
}

struct PointLess
{
    bool operator()(const ON_3dPoint& a, const ON_3dPoint& b) const
    {
        return std::make_tuple(OrderKey(a.x), OrderKey(a.y), OrderKey(a.z)) <
               std::make_tuple(OrderKey(b.x), OrderKey(b.y), OrderKey(b.z));
    }
    bool operator()(const ON_3dVector& a, const ON_3dVector& b) const
    {
        return (*this)(ON_3dPoint(a.x, a.y, a.z), ON_3dPoint(b.x, b.y, b.z));
    }
    bool operator()(const ON_2dPoint& a, const ON_2dPoint& b) const
    {
        return std::make_tuple(OrderKey(a.x), OrderKey(a.y)) < std::make_tuple(OrderKey(b.x), OrderKey(b.y));
    }
};

// Numbers in the C format with `digits` significant digits ("%.*g").
void AppendNumber(std::string& out, double value, int digits)
{
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, digits);
    out.append(buffer, result.ptr);
}

// The shortest text in the C format that reads back as the same double.
void AppendExactNumber(std::string& out, double value)
{
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}

// Gives each distinct value its 1-based number, writing it on first sight.
template <class Value>
class ValueTable
{
public:
    // The number of `value`; a new value gets the next one and `write` is
    // called with it.
    template <class Write>
    int Number(const Value& value, Write&& write)
    {
        const auto [it, inserted] = m_numbers.try_emplace(value, m_next);
        if (inserted)
        {
            ++m_next;
            write(value);
        }
        return it->second;
    }
    int Count() const { return m_next - 1; }

private:
    std::map<Value, int, PointLess> m_numbers;
    int m_next = 1;
};

size_t IndexCount(const VyaMeshPrimitive::IndexArray& indices)
{
    return std::visit([](const auto& list) { return list.size(); }, indices);
}

// The mesh's index arrays point inside their arrays (the part of each that
// the writer reads).
bool IndicesInside(const VyaMeshPrimitive& mesh)
{
    const auto triangles = mesh.GetVertexIndexArray();
    if (!triangles)
        return true;
    const auto vertices = mesh.GetVertexArray();
    const size_t vertexCount = vertices ? vertices->size() : 0;
    for (const auto& triangle : *triangles)
        for (size_t corner = 0; corner < 3; ++corner)
            if (triangle[corner] >= vertexCount)
                return false;
    const auto textureIndices = mesh.GetTextureUVIndexArray();
    const auto textures = mesh.GetTextureUVArray();
    if (textureIndices && textures && textureIndices->size() == triangles->size())
        for (const auto& triangle : *textureIndices)
            for (size_t corner = 0; corner < 3; ++corner)
                if (triangle[corner] >= textures->size())
                    return false;
    const auto normalIndices = mesh.GetNormalIndexArray();
    const auto normals = mesh.GetNormalArray();
    if (normalIndices && normals && IndexCount(*normalIndices) == triangles->size())
    {
        if (const auto* perTriangle = std::get_if<VyaMeshPrimitive::kPerTriangle>(normalIndices.get()))
        {
            for (const size_t index : *perTriangle)
                if (index >= normals->size())
                    return false;
        }
        else
        {
            for (const auto& triangle : std::get<VyaMeshPrimitive::kPerCorner>(*normalIndices))
                for (size_t corner = 0; corner < 3; ++corner)
                    if (triangle[corner] >= normals->size())
                        return false;
        }
    }
    return true;
}

// Materials in order of first use; meshes with the same texture object and
// equal front materials share one entry.
class MaterialTable
{
public:
    struct Entry
    {
        ON_Material material;
        boost::intrusive_ptr<VymTexture> texture;
        std::string name;
    };

    const std::string& NameOf(const ON_Material& material, const boost::intrusive_ptr<VymTexture>& texture)
    {
        const auto [textureIt, newTexture] = m_textureOrder.try_emplace(texture.get(), m_textureOrder.size());
        const Key key{textureIt->second, &material};
        const auto found = m_index.find(key);
        if (found != m_index.end())
            return m_entries[found->second].name;
        const size_t number = m_entries.size() + 1;
        char name[32];
        std::snprintf(name, sizeof name, number < 10000 ? "mat.%04zu" : "mat.%zu", number);
        m_entries.push_back({material, texture, name});
        m_index.emplace(Key{textureIt->second, &m_entries.back().material}, m_entries.size() - 1);
        return m_entries.back().name;
    }

    const std::deque<Entry>& Entries() const { return m_entries; }

private:
    struct Key
    {
        size_t texture;
        const ON_Material* material;
    };
    struct KeyLess
    {
        bool operator()(const Key& a, const Key& b) const
        {
            if (a.texture != b.texture)
                return a.texture < b.texture;
            return a.material->Compare(*b.material) < 0;
        }
    };
    // Entries live in a deque so that the keys' material pointers stay valid.
    std::deque<Entry> m_entries;
    std::map<Key, size_t, KeyLess> m_index;
    std::unordered_map<const VymTexture*, size_t> m_textureOrder;
};

const ON_Material& FrontMaterial(const VymMesh& mesh)
{
    if (const auto material = mesh.GetMaterial())
        if (const auto front = material->GetPrimitive(0))
            return *front;
    return VymMaterial::GetDefaultMaterial(0);
}

struct Buffers
{
    std::string positions;
    std::string normals;
    std::string textures;
    std::string faces;
};

class ObjWriter
{
public:
    void WriteGroup(const std::wstring& name, const std::vector<boost::intrusive_ptr<VymMesh>>& meshes)
    {
        m_buffers.faces += "g ";
        m_buffers.faces += CreateMBSString(name);
        m_buffers.faces += kLineEnd;
        m_buffers.faces += kLineEnd;
        for (const auto& mesh : meshes)
            WriteMesh(*mesh);
    }

    void CloseBuffers()
    {
        const auto close = [](std::string& buffer, int count, const char* what) {
            buffer += "# " + std::to_string(count) + what + kLineEnd + kLineEnd;
        };
        close(m_buffers.positions, m_positions.Count(), " vertices");
        close(m_buffers.normals, m_normals.Count(), " normals");
        close(m_buffers.textures, m_textures.Count(), " texture vertices");
        close(m_buffers.faces, m_triangleCount, " obj_polys");
    }

    const Buffers& GetBuffers() const { return m_buffers; }
    const VyxObjExporter::VertexNumberTable& GetVertexNumbers() const { return m_vertexNumbers; }
    const MaterialTable& GetMaterials() const { return m_materials; }

private:
    void WriteMesh(const VymMesh& mesh)
    {
        const auto primitive = mesh.GetPrimitive();
        if (!primitive)
            return;
        const auto vertices = primitive->GetVertexArray();
        const auto triangles = primitive->GetVertexIndexArray();
        const size_t triangleCount = triangles ? triangles->size() : 0;
        std::vector<int>* numbers = nullptr;
        if (vertices)
        {
            auto& entry = m_vertexNumbers[vertices];
            if (entry.empty())
                entry.assign(vertices->size(), -1);
            numbers = &entry;
        }

        const auto textures = primitive->GetTextureUVArray();
        const auto textureIndices = primitive->GetTextureUVIndexArray();
        const bool writesTextures = textures && textureIndices && textureIndices->size() == triangleCount;
        const auto normals = primitive->GetNormalArray();
        const auto normalIndices = primitive->GetNormalIndexArray();
        const bool writesNormals = normals && normalIndices && IndexCount(*normalIndices) == triangleCount;

        std::string& faces = m_buffers.faces;
        faces += "usemtl " + m_materials.NameOf(FrontMaterial(mesh), mesh.GetTexture()) + kLineEnd;
        for (size_t t = 0; t < triangleCount; ++t)
        {
            faces += 'f';
            for (size_t corner = 0; corner < 3; ++corner)
            {
                const size_t vertex = (*triangles)[t][corner];
                const int position = m_positions.Number((*vertices)[vertex], [&](const ON_3dPoint& p) {
                    WriteVector(m_buffers.positions, "v ", {p.x, p.y, p.z});
                });
                (*numbers)[vertex] = position - 1;
                faces += ' ';
                faces += std::to_string(position);
                if (writesTextures)
                {
                    const int texture = m_textures.Number((*textures)[(*textureIndices)[t][corner]],
                                                          [&](const ON_2dPoint& uv) {
                                                              WriteVector(m_buffers.textures, "vt ", {uv.x, uv.y});
                                                          });
                    faces += '/';
                    faces += std::to_string(texture);
                }
                else if (writesNormals)
                {
                    faces += '/';
                }
                if (writesNormals)
                {
                    const size_t index = normalIndices->index() == VyaMeshPrimitive::kPerTriangle
                                             ? std::get<VyaMeshPrimitive::kPerTriangle>(*normalIndices)[t]
                                             : std::get<VyaMeshPrimitive::kPerCorner>(*normalIndices)[t][corner];
                    const int normal = m_normals.Number((*normals)[index], [&](const ON_3dVector& n) {
                        WriteVector(m_buffers.normals, "vn ", {n.x, n.y, n.z});
                    });
                    faces += '/';
                    faces += std::to_string(normal);
                }
            }
            faces += kLineEnd;
            ++m_triangleCount;
        }
        faces += kLineEnd;
    }

    static void WriteVector(std::string& out, const char* key, std::initializer_list<double> values)
    {
        out += key;
        bool first = true;
        for (const double value : values)
        {
            if (!first)
                out += ' ';
            first = false;
            AppendExactNumber(out, value);
        }
        out += kLineEnd;
    }

    Buffers m_buffers;
    ValueTable<ON_3dPoint> m_positions;
    ValueTable<ON_2dPoint> m_textures;
    ValueTable<ON_3dVector> m_normals;
    MaterialTable m_materials;
    VyxObjExporter::VertexNumberTable m_vertexNumbers;
    size_t m_triangleCount = 0;
};

std::string MtlText(const MaterialTable& materials, const std::wstring& folder)
{
    std::string text;
    const auto color = [&](const char* key, const ON_Color& c) {
        text += key;
        for (const double fraction : {c.FractionRed(), c.FractionGreen(), c.FractionBlue()})
        {
            text += ' ';
            AppendNumber(text, fraction, 6);
        }
        text += kLineEnd;
    };
    for (const auto& entry : materials.Entries())
    {
        text += "newmtl " + entry.name + kLineEnd;
        color("Ka", entry.material.m_ambient);
        color("Kd", entry.material.m_diffuse);
        color("Ks", entry.material.m_specular);
        text += "Ns ";
        AppendNumber(text, GlossOfShine(entry.material.Shine()) * 128.0, 6);
        text += kLineEnd;
        text += std::string("Ni 1") + kLineEnd + "illum 2" + kLineEnd;
        if (const auto* file = dynamic_cast<const VymFileTexture*>(entry.texture.get());
            file && !file->GetTextureFilePath().empty())
        {
            std::wstring dir;
            std::wstring fileName;
            SplitFileName(file->GetTextureFilePath(), dir, fileName);
            const std::wstring name = OneWord(fileName);
            text += "map_Kd " + NativeBytes(name) + kLineEnd;
            const std::wstring copy = folder + name;
            std::error_code error;
            if (!std::filesystem::exists(NativeBytes(copy), error))
                file->CopyTextureFile(copy);
        }
        text += kLineEnd;
    }
    return text;
}

// The material library's file name beside the OBJ file `fileName`: its
// stem with ".mtl", or the whole name, as one word, with ".mtl" where the
// stem's would be the OBJ file's own name (letter case aside, for disks that
// ignore it: "model.mtl" keeps its library in "model.mtl.mtl") or where the
// stem needed its blanks replaced: "my_model.mtl" is the library of
// "my_model.obj", which may stand beside "my model.obj", so the latter's is
// "my_model.obj.mtl".
std::wstring LibraryName(const std::wstring& fileName, const std::wstring& stem)
{
    const std::wstring library = OneWord(stem) + L".mtl";
    if (OneWord(stem) == stem && CreateCIString(library, false) != CreateCIString(fileName, false))
        return library;
    return OneWord(fileName) + L".mtl";
}

bool WriteWhole(const std::wstring& path, std::initializer_list<const std::string*> parts)
{
    ReplacingFile file(NativeBytes(path));
    for (const std::string* part : parts)
        file.Write(*part);
    return file.Commit();
}

} // namespace

bool VyxObjExporter::Export(const wchar_t* path, const std::vector<boost::intrusive_ptr<VymMesh>>& meshes,
                            HeaderCreator* header)
{
    if (!path)
        return false;
    for (const auto& mesh : meshes)
        if (!mesh || (mesh->GetPrimitive() && !IndicesInside(*mesh->GetPrimitive())))
            return false;

    std::map<std::wstring, std::vector<boost::intrusive_ptr<VymMesh>>> groups;
    int nameless = 0;
    for (const auto& mesh : meshes)
    {
        std::wstring name = OneWord(mesh->GetName());
        if (name.empty())
            name = L"group" + std::to_wstring(nameless++) + L"\n";
        groups[name].push_back(mesh);
    }

    ObjWriter writer;
    for (const auto& [name, group] : groups)
        writer.WriteGroup(name, group);
    writer.CloseBuffers();

    std::vector<std::string> headerLines;
    if (header && !header->CreateHeader(writer.GetVertexNumbers(), headerLines))
        return false;

    std::wstring folder;
    std::wstring fileName;
    SplitFileName(path, folder, fileName);
    std::wstring stem;
    std::wstring extension;
    SplitFileExtension(fileName, stem, extension, false);
    const std::wstring library = LibraryName(fileName, stem);

    std::string top;
    for (const auto& line : headerLines)
        top += line + kLineEnd;
    top += "o " + NativeBytes(OneWord(stem)) + kLineEnd + kLineEnd;
    top += "mtllib " + NativeBytes(library) + kLineEnd + kLineEnd;
    const Buffers& buffers = writer.GetBuffers();
    if (!WriteWhole(path, {&top, &buffers.positions, &buffers.normals, &buffers.textures, &buffers.faces}))
        return false;

    const std::string mtl = MtlText(writer.GetMaterials(), folder);
    return WriteWhole(folder + library, {&mtl});
}

} // namespace Vy
