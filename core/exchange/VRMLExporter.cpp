/*
 * Writes a model as VRML 2.0 text and gzips it when the name ends in wrz. Export sets up a Crit,
 * the state of one run (stream, indentation, name counters, current placement, failure flag), then
 * walks instances, bodies and shapes down to node writers that append to the stream. Arrays go out
 * first as named DEF nodes, and the shapes after them refer to those names by USE. Placements are
 * multiplied into points and normals instead of being written as Transform nodes. Numbers that are
 * not finite and failed image saves set m_bFailed, which Export checks before the file is
 * committed.
 */
#include "core/exchange/VRMLExporter.h"

#include "platform/mfc/CString.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <stdexcept>

#include "core/base/GZip.h"
#include "core/base/NumberText.h"
#include "core/base/StringUtil.h"
#include "core/exchange/ExportPlacement.h"
#include "core/model/MaterialGloss.h"
#include "core/model/VymBody.h"
#include "core/model/VymFace.h"
#include "core/model/VymFileTexture.h"
#include "core/model/VymInstance.h"
#include "core/model/VymAssembly.h"
#include "core/model/VymMaterial.h"
#include "core/model/VymMesh.h"
#include "core/model/VymModel.h"
#include "core/model/VymPointSet.h"
#include "core/model/VymPolyline.h"
#include "core/model/VymSurface.h"
#include "core/model/VymTexture.h"
#include "core/tessellation/VyaMeshBody.h"
#include "mesh/VyaMesh.h"
#include "platform/image/CImage.h"
#include "platform/opennurbs/ON_Material.h"

namespace Vy {

namespace {

ON_Material MakeMaterial(ON_Color ambient, ON_Color diffuse, ON_Color emission, ON_Color specular, double shine)
{
    ON_Material material;
    material.m_ambient = ambient;
    material.m_diffuse = diffuse;
    material.m_emission = emission;
    material.m_specular = specular;
    // The parameter is a fraction of the full scale, so 0.63 sets 63 percent of
    // ON_Material::MaxShine().
    material.SetShine(shine * ON_Material::MaxShine());
    return material;
}

ON_Material DefaultMeshMaterial()
{
    return MakeMaterial(ON_Color(64, 64, 64), ON_Color(118, 94, 22), ON_Color(0, 0, 0), ON_Color(130, 130, 130), 0.63);
}

// Stands in when a face's surface has no front material. Red, green and blue alone are taken from
// the face colour, so its alpha does not reach the material.
ON_Material DefaultFaceMaterial(const ON_Color& faceColor)
{
    ON_Color diffuse(faceColor.Red(), faceColor.Green(), faceColor.Blue());
    return MakeMaterial(ON_Color(64, 64, 64), diffuse, ON_Color(0, 0, 0), ON_Color(130, 130, 130), 0.63);
}

// The line colour goes into the emission because VRML draws line sets unlit, in the emissive
// colour; as a diffuse colour it would not show.
ON_Material DefaultLineMaterial(const ON_Color& lineColor)
{
    ON_Color emission(lineColor.Red(), lineColor.Green(), lineColor.Blue());
    return MakeMaterial(ON_Color(51, 51, 51), ON_Color(204, 204, 204), emission, ON_Color(0, 0, 0), 0.2);
}

std::string Unsigned(uint64_t value)
{
    return std::to_string(value);
}

std::string Triple(double x, double y, double z)
{
    return FormatVRMLReal(x) + " " + FormatVRMLReal(y) + " " + FormatVRMLReal(z);
}

// A texture URL in double quotes, '\' and '"' escaped so that the reader
// gets the name back.
std::string QuoteUrl(const std::string& url)
{
    std::string out = "\"";
    for (const char c : url)
    {
        if (c == '\\' || c == '"')
            out.push_back('\\');
        out.push_back(c);
    }
    out.push_back('"');
    return out;
}

// Path components; the root of an absolute path is the component "/".
std::vector<std::wstring> Components(const std::wstring& path)
{
    std::vector<std::wstring> parts;
    size_t begin = 0;
    if (!path.empty() && (path[0] == L'/' || path[0] == L'\\'))
    {
        // The root counts as a component, so two absolute paths under it share at least one, which
        // GetRelPath needs before it can build a relative path between them.
        parts.emplace_back(L"/");
        begin = 1;
    }
    while (begin < path.size())
    {
        size_t end = path.find_first_of(L"/\\", begin);
        if (end == std::wstring::npos)
            end = path.size();
        // Empty stretches are dropped, so doubled or trailing separators add nothing: "/a//b/"
        // gives "/", "a" and "b".
        if (end > begin)
            parts.push_back(path.substr(begin, end - begin));
        begin = end + 1;
    }
    return parts;
}

// A path as the process finds the file: absolute (a relative path is taken
// from the current folder, as the texture loader and the output stream take
// it) and without "." or ".." steps, so that two paths compare folder by
// folder.
std::wstring ResolvedPath(const std::wstring& path)
{
    const std::filesystem::path native(CString(path.c_str()).ToNativePath());
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(native, error);
    // The clean-up works on the text alone: links are not followed and the file need not exist. If
    // no absolute path can be made, the path as given is normalised instead.
    return CString::FromNativePath((error ? native : absolute).lexically_normal().string()).GetString();
}

} // namespace

std::string FormatVRMLReal(double value)
{
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof(buffer), value, std::chars_format::general, 6);
    return std::string(buffer, result.ptr);
}

// VRML colours are fractions from 0 to 1, so a channel of 51 out of 255 is written as 0.2.
std::string FormatVRMLColor(const ON_Color& color)
{
    return Triple(color.FractionRed(), color.FractionGreen(), color.FractionBlue());
}

// ------------------------------------------------------------------ context

VRMLExporter::Crit::Crit() = default;

VRMLExporter::Crit::~Crit() = default;

// Each kind of array node has a counter of its own, and the prefix keeps the kinds apart. The
// counters live in the Crit, so names are distinct within one file and the numbering starts afresh
// with the next export.
std::string VRMLExporter::Crit::IssueCoordinateID()
{
    return "Coord_" + Unsigned(m_nCoordinate++);
}

std::string VRMLExporter::Crit::IssueNormalID()
{
    return "Normal_" + Unsigned(m_nNormal++);
}

std::string VRMLExporter::Crit::IssueColorID()
{
    return "Color_" + Unsigned(m_nColor++);
}

std::string VRMLExporter::Crit::IssueTextureCoordinateID()
{
    return "TextureCoordinate_" + Unsigned(m_nTextureCoordinate++);
}

// ----------------------------------------------------------------- exporter

VRMLExporter::VRMLExporter() = default;

// A member-wise copy shares m_pCrit through its shared_ptr. Export empties that pointer when it
// returns, so a copy taken between exports carries no running state.
VRMLExporter::VRMLExporter(const VRMLExporter& other) = default;

VRMLExporter& VRMLExporter::operator=(const VRMLExporter& other) = default;

VRMLExporter::~VRMLExporter() = default;

bool VRMLExporter::Export(boost::intrusive_ptr<const VymModel> model, const wchar_t* path, const wchar_t* textureFolder)
{
    return Export(model->GetRootInstance(), path, textureFolder);
}

bool VRMLExporter::Export(boost::intrusive_ptr<const VymInstance> instance, const wchar_t* path,
                          const wchar_t* textureFolder)
{
    const std::wstring outputPath = path ? path : L"";
    // Cleared at the start so that the flag speaks of this export and not of an earlier one.
    m_bCompressionFailed = false;
    m_pCrit = OnCreateCrit(boost::intrusive_ptr<const VymModel>(instance->GetModel()), outputPath.c_str(),
                           textureFolder);
    if (!m_pCrit)
        return false;
    // Drops the Crit, and the stream with it, on each way out of this function, exceptions
    // included. It holds m_pCrit by reference, so it is the member itself that is emptied.
    struct Release
    {
        std::shared_ptr<Crit>& crit;
        ~Release() { crit.reset(); }
    } release{m_pCrit};

    WriteLine(0, "#VRML V2.0 utf8");
    WriteLine(0, "");
    OnWriteInstance(instance);
    // The results of the node writers are not handed up through the scene walk; this flag is how a
    // bad number or a failed image save deep below reaches the caller. The test stands before
    // Commit, so such a run does not replace an existing file.
    if (m_pCrit->m_bFailed)
        return false;

    // The text went to a temporary file beside the target; only a complete
    // one replaces what stood at the name (a link there is replaced, never
    // written through).
    if (!m_pCrit->m_stream.Commit())
        return false;

    std::wstring stem, extension;
    SplitFileExtension(outputPath, stem, extension, false);
    if (!extension.empty() && extension[0] == L'.')
        extension.erase(0, 1);
    // The file is compressed in place, with the same path as source and target, so this has to
    // follow Commit. By then the plain text has taken the name; m_bCompressionFailed lets the
    // caller tell this failure from one that came before.
    if (CreateCIString(extension, false) == L"wrz" && !GZipCompress(outputPath, outputPath, 6))
    {
        m_bCompressionFailed = true;
        return false;
    }
    return true;
}

std::shared_ptr<VRMLExporter::Crit> VRMLExporter::OnCreateCrit(boost::intrusive_ptr<const VymModel>,
                                                               const wchar_t* path, const wchar_t* textureFolder)
{
    // The output's folder is not made: as with every writer of the program,
    // a path into a missing folder fails.
    const std::wstring outputPath = path ? path : L"";
    auto crit = std::make_shared<Crit>();
    // OnWriteBody uses these two tolerances as the key when it looks up a body's proxy mesh.
    crit->m_dDistTol = m_dDistTol;
    crit->m_dCircleDivTol = m_dCircleDivTol;
    crit->m_outputPath = outputPath;
    if (textureFolder)
    {
        crit->m_textureFolder = textureFolder;
        if (!crit->m_textureFolder.empty())
        {
            // The folder must end in a separator because file names are appended to it directly.
            // GetRelPath carries the trailing separator over, so the relative form can be used the
            // same way.
            const wchar_t last = crit->m_textureFolder.back();
            if (last != L'\\' && last != L'/')
                crit->m_textureFolder.push_back(L'/');
            crit->m_relativeTextureFolder = GetRelPath(outputPath, crit->m_textureFolder, false);
        }
    }
    if (!crit->m_stream.Open(CString(outputPath.c_str()).ToNativePath()))
        return nullptr;
    // The folder named for the textures is made once the output could be
    // opened, so that it never makes the output's own folder.
    if (!crit->m_textureFolder.empty())
        CreateDirectories(crit->m_textureFolder);
    return crit;
}

// ------------------------------------------------------------------ text

void VRMLExporter::WriteLine(uint64_t offset, const std::string& text)
{
    std::ostream& stream = m_pCrit->m_stream;
    // The offset is counted from the current depth, so a writer can lay out a small node with
    // fixed offsets and change m_nIndent just around nested writers.
    const uint64_t level = m_pCrit->m_nIndent + offset;
    for (uint64_t i = 0; i < level; ++i)
        stream.put('\t');
    stream << text << "\r\n";
}

// Adds neither tabs nor a line end, which lets several calls build one line.
void VRMLExporter::WriteText(const std::string& text)
{
    m_pCrit->m_stream << text;
}

// Gives the path from the folder of one file to another path, in UTF-8 with forward slashes. From
// "/a/b/out.wrl" the target "/a/b/tex/" gives "tex/" and "/a/c/t.png" gives "../c/t.png".
std::string VRMLExporter::GetRelPath(const std::wstring& from, const std::wstring& to, bool toIsFile) const
{
    (void)toIsFile; // `to` is taken component by component either way
    std::wstring fromFolder, fromName;
    SplitFileName(ResolvedPath(from), fromFolder, fromName);
    const std::wstring target = ResolvedPath(to);
    const std::vector<std::wstring> f = Components(fromFolder);
    const std::vector<std::wstring> t = Components(target);
    size_t shared = 0;
    // Counts the leading folders both paths have in common. The comparison is exact, so names that
    // differ in case count as different folders.
    while (shared < f.size() && shared < t.size() && f[shared] == t[shared])
        ++shared;

    std::wstring result;
    // With nothing in common, as between two drives, no relative path exists and the absolute
    // target is used.
    if (shared == 0)
    {
        result = target;
    }
    else
    {
        // The target lies in or below the output's folder. The "." gives the parts added below
        // something to follow with their slash, and it is removed again at the end.
        if (shared == f.size())
            result = L".";
        // One ".." for each folder of the source path beyond the shared part.
        for (size_t i = shared; i < f.size(); ++i)
            result += (i == shared ? L".." : L"/..");
        for (size_t i = shared; i < t.size(); ++i)
            result += L"/" + t[i];
        // Components drops a trailing separator, so it is put back here; the texture folder relies
        // on it when a file name is appended.
        const bool trailing = !target.empty() && (target.back() == L'/' || target.back() == L'\\');
        if (trailing)
            result += L"/";
    }
    for (wchar_t& c : result)
        if (c == L'\\')
            c = L'/';
    // Turns "./tex/" into "tex/". When both folders are the same, "./" becomes an empty string,
    // and a file name appended to it stands alone.
    if (result.compare(0, 2, L"./") == 0)
        result.erase(0, 2);
    else if (result == L".")
        result.clear();
    std::string utf8;
    ConvertUnicode2UTF8(result, utf8);
    return utf8;
}

// Adds the quotes that are not there yet, so text already quoted stays as it is and empty text
// stays empty. Characters inside are not escaped, unlike in QuoteUrl.
void VRMLExporter::QuartPath(std::string& text) const
{
    if (text.empty())
        return;
    if (text.front() != '"')
        text.insert(text.begin(), '"');
    // The size test covers a text that is one quote mark: it is both first and last character, and
    // still needs its closing partner.
    if (text.size() < 2 || text.back() != '"')
        text.push_back('"');
}

// ----------------------------------------------------------------- scene

bool VRMLExporter::OnWriteInstance(boost::intrusive_ptr<const VymInstance> instance)
{
    // A hidden instance hides all that lies beneath it, since the walk stops here before the
    // children are reached.
    if (!instance->IsVisible())
        return true;
    // The placement is kept as a running product: this instance's own is combined with the one
    // above for its children and body, and the old one is put back at the end so that siblings do
    // not inherit it.
    const boost::optional<ON_Xform> above = m_pCrit->m_placement;
    m_pCrit->m_placement = PlacementBeneath(above, *instance);
    if (boost::intrusive_ptr<const VymAssembly> assembly = instance->GetChildAssembly())
    {
        WriteLine(0, "Group {");
        WriteLine(1, "children [");
        for (const auto& child : assembly->GetChildInstances())
        {
            // The children list sits two levels inside the Group, so whatever a child writes at
            // offset zero has to start two tabs deeper.
            m_pCrit->m_nIndent += 2;
            OnWriteInstance(child);
            m_pCrit->m_nIndent -= 2;
        }
        WriteLine(1, "]");
        WriteLine(0, "}");
    }
    if (boost::intrusive_ptr<const VymBody> body = instance->GetChildBody())
        OnWriteBody(body);
    m_pCrit->m_placement = above;
    return true;
}

bool VRMLExporter::OnWriteBody(boost::intrusive_ptr<const VymBody> body)
{
    // Meshes, polylines and point sets carry their own geometry and are written before the proxy
    // mesh is looked up, so a body that has no proxy mesh still gets them into the file. Faces
    // need the proxy and follow further down.
    for (const auto& shape : body->GetShapes())
    {
        if (shape->IsKindOf(RUNTIME_CLASS(VymMesh)))
            OnWriteMesh(boost::intrusive_ptr<const VymMesh>(static_cast<const VymMesh*>(shape.get())), false);
        else if (shape->IsKindOf(RUNTIME_CLASS(VymPolyline)))
            OnWritePolyline(boost::intrusive_ptr<const VymPolyline>(static_cast<const VymPolyline*>(shape.get())));
        else if (shape->IsKindOf(RUNTIME_CLASS(VymPointSet)))
            OnWritePointSet(boost::intrusive_ptr<const VymPointSet>(static_cast<const VymPointSet*>(shape.get())));
    }

    std::pair<ProxyMeshMapKey, boost::intrusive_ptr<VymMesh>> proxy;
    // Faces are written from a tessellation the body already holds for these tolerances; none is
    // made here. Without one the function ends and no face of this body is written.
    if (!body->FindProxyMeshOfSatisfyTolerance(ProxyMeshMapKey(m_pCrit->m_dDistTol, m_pCrit->m_dCircleDivTol), proxy) ||
        !proxy.second)
        return false;
    const boost::intrusive_ptr<const VyaMesh> primitive = proxy.second->GetPrimitive();
    const auto* bodyMesh = dynamic_cast<const VyaMeshBody*>(primitive.get());
    if (!bodyMesh)
        return false;
    // A second owner can be made from the raw pointer because the count lives in the object
    // itself, as boost::intrusive_ptr requires.
    const boost::intrusive_ptr<const VyaMeshBody> meshBody(bodyMesh);

    // When the body mesh has vertices of its own, its faces index into them. The arrays are then
    // written once, ahead of the faces, because a USE has to come after its DEF; each face adds
    // its index lists and any texture coordinates.
    if (const auto vertices = bodyMesh->GetVertexArray())
    {
        const auto normals = bodyMesh->GetNormalArray();
        if (!normals)
            return false;
        std::string coordinateName, normalName, colorName;
        if (!OnWriteVertexArray(*vertices, coordinateName) || !OnWriteNormalArray(*normals, normalName))
            return false;
        if (const auto colors = bodyMesh->GetColorArray())
            if (!OnWriteColorArray(*colors, colorName))
                return false;
        for (const auto& shape : body->GetShapes())
            if (shape->IsKindOf(RUNTIME_CLASS(VymFace)))
                OnWriteFace(coordinateName, normalName, colorName, meshBody,
                            boost::intrusive_ptr<const VymFace>(static_cast<const VymFace*>(shape.get())));
        return true;
    }
    // Without shared vertices each face mesh brings its own arrays and is written as a complete
    // mesh. A face that has no tessellation or no surface is passed over and the others go on.
    for (const auto& shape : body->GetShapes())
    {
        if (!shape->IsKindOf(RUNTIME_CLASS(VymFace)))
            continue;
        const boost::intrusive_ptr<const VymFace> face(static_cast<const VymFace*>(shape.get()));
        const boost::intrusive_ptr<const VyaMesh> faceMesh = bodyMesh->GetTessellatedFace(face);
        const boost::intrusive_ptr<const VymSurface> surface = face->GetSurface();
        if (!faceMesh || !surface)
            continue;
        OnWriteMesh(faceMesh, boost::intrusive_ptr<const VymMaterial>(surface->GetMaterial()),
                    boost::intrusive_ptr<const VymTexture>(surface->GetTexture()), false);
    }
    return true;
}

// Writes one face as a shape whose index lists point into the body's arrays, named by the caller.
// Vertex and normal indices are both required here, and the function returns before writing
// anything if either is absent.
bool VRMLExporter::OnWriteFace(const std::string& coordinateName, const std::string& normalName,
                               const std::string& colorName, boost::intrusive_ptr<const VyaMeshBody> bodyMesh,
                               boost::intrusive_ptr<const VymFace> face)
{
    const boost::intrusive_ptr<const VyaMesh> faceMesh = bodyMesh->GetTessellatedFace(face);
    if (!faceMesh)
        return false;
    const auto vertexIndices = faceMesh->GetVertexIndexArray();
    const auto normalIndices = faceMesh->GetNormalIndexArray();
    if (!vertexIndices || !normalIndices)
        return false;
    const boost::intrusive_ptr<const VymSurface> surface = face->GetSurface();
    if (!surface)
        return false;
    const boost::intrusive_ptr<const VymMaterial> material = surface->GetMaterial();
    // The front material at index 0 wins; failing that, the face's own colour makes the material.
    const ON_Material onMaterial =
        material && material->GetPrimitive(0) ? *material->GetPrimitive(0) : DefaultFaceMaterial(face->GetColor());
    std::string url;
    // The result is not tested: a texture that yields no URL leaves the string empty, and the face
    // is then written without an image.
    OnWriteTexturePath(boost::intrusive_ptr<const VymTexture>(surface->GetTexture()), url);
    std::string textureCoordinateName;
    // Texture coordinates belong to the face mesh rather than to the body, so they get a node of
    // their own for each face.
    if (const auto uvs = faceMesh->GetTextureUVArray())
        if (!OnWriteTextureCoordinateArray(*uvs, textureCoordinateName))
            return false;
    return OnWriteMeshIndexes(coordinateName, normalName, colorName, textureCoordinateName, *vertexIndices,
                              normalIndices, faceMesh->GetColorIndexArray(), faceMesh->GetTextureUVIndexArray(),
                              onMaterial, url, faceMesh->GetCreaseAngle(), false);
}

// ---------------------------------------------------------------- meshes

bool VRMLExporter::OnWriteMesh(boost::intrusive_ptr<const VymMesh> mesh, bool normalPerVertex)
{
    return OnWriteMesh(mesh->GetPrimitive(), boost::intrusive_ptr<const VymMaterial>(mesh->GetMaterial()),
                       boost::intrusive_ptr<const VymTexture>(mesh->GetTexture()), normalPerVertex);
}

bool VRMLExporter::OnWriteMesh(boost::intrusive_ptr<const VyaMesh> mesh, boost::intrusive_ptr<const VymMaterial> material,
                               boost::intrusive_ptr<const VymTexture> texture, bool normalPerVertex)
{
    // Without a material, or without a front side in it, the fixed default colours for meshes
    // apply.
    const std::shared_ptr<const ON_Material> front = material ? material->GetPrimitive(0) : nullptr;
    return OnWriteMesh(mesh, front ? *front : DefaultMeshMaterial(), texture, normalPerVertex);
}

bool VRMLExporter::OnWriteMesh(boost::intrusive_ptr<const VyaMesh> mesh, const ON_Material& material,
                               boost::intrusive_ptr<const VymTexture> texture, bool normalPerVertex)
{
    // No mesh, or one with an empty triangle list, counts as success with nothing written. A mesh
    // without any triangle array is refused.
    if (!mesh)
        return true;
    const auto vertexIndices = mesh->GetVertexIndexArray();
    if (!vertexIndices)
        return false;
    if (vertexIndices->empty())
        return true;
    const auto normalIndices = mesh->GetNormalIndexArray();
    const auto colorIndices = mesh->GetColorIndexArray();
    const auto textureIndices = mesh->GetTextureUVIndexArray();
    std::string url;
    OnWriteTexturePath(texture, url);
    const auto vertices = mesh->GetVertexArray();
    if (!vertices)
        return false;
    // A name stays empty unless its array is written, and OnWriteMeshIndexes reads an empty name
    // as an absent array.
    std::string coordinateName, normalName, colorName, textureCoordinateName;
    if (!OnWriteVertexArray(*vertices, coordinateName))
        return false;
    if (const auto normals = mesh->GetNormalArray())
        if (!OnWriteNormalArray(*normals, normalName))
            return false;
    if (const auto colors = mesh->GetColorArray())
        if (!OnWriteColorArray(*colors, colorName))
            return false;
    if (const auto uvs = mesh->GetTextureUVArray())
        if (!OnWriteTextureCoordinateArray(*uvs, textureCoordinateName))
            return false;
    return OnWriteMeshIndexes(coordinateName, normalName, colorName, textureCoordinateName, *vertexIndices,
                              normalIndices, colorIndices, textureIndices, material, url, mesh->GetCreaseAngle(),
                              normalPerVertex);
}

bool VRMLExporter::OnWriteMeshIndexes(const std::string& coordinateName, const std::string& normalName,
                                      const std::string& colorName, const std::string& textureCoordinateName,
                                      const TriangleIndexArray& vertexIndices,
                                      std::shared_ptr<const IndexArray> normalIndices,
                                      std::shared_ptr<const IndexArray> colorIndices,
                                      std::shared_ptr<const TriangleIndexArray> textureIndices,
                                      const ON_Material& material, const std::string& textureUrl,
                                      double creaseAngle, bool normalPerVertex)
{
    // Under a mirroring placement every corner list runs the other way round.
    const bool mirrored = PlacementMirrors(m_pCrit->m_placement);
    const auto triangleLines = [this, mirrored](const TriangleIndexArray& triangles) {
        // Swapping the second and third corner turns the winding back after a mirror: triangle
        // 4,7,9 is written as "4,9,7,-1". Corner normals, colours and texture coordinates go
        // through the same code, so they stay with their vertices.
        const size_t second = mirrored ? 2 : 1, third = mirrored ? 1 : 2;
        for (size_t i = 0; i < triangles.size(); ++i)
        {
            const auto& t = triangles[i];
            WriteLine(3, Unsigned(t[0]) + "," + Unsigned(t[second]) + "," + Unsigned(t[third]) + ",-1" +
                             (i + 1 < triangles.size() ? "," : ""));
        }
    };
    // Writes the flag and index list for normals or colours. With indices, their layout decides
    // the flag and the `flag` argument is ignored; without them the argument is written for
    // normals, and nothing at all for colours.
    const auto indexPart = [&](const std::shared_ptr<const IndexArray>& indices, bool flag, const char* perVertexKey,
                               const char* indexKey, bool writeFlagAlone) {
        if (!indices)
        {
            if (writeFlagAlone)
                WriteLine(2, std::string(perVertexKey) + (flag ? " TRUE" : " FALSE"));
            return;
        }
        if (const auto* corners = std::get_if<VyaMeshPrimitive::kPerCorner>(indices.get()))
        {
            WriteLine(2, std::string(perVertexKey) + " TRUE");
            WriteLine(2, std::string(indexKey) + " [");
            triangleLines(*corners);
            WriteLine(2, "]");
        }
        else
        {
            // One index per triangle, in triangle order. Mirroring reorders corners within a
            // triangle and not the triangles themselves, so this list needs no change.
            const auto& perTriangle = std::get<VyaMeshPrimitive::kPerTriangle>(*indices);
            WriteLine(2, std::string(perVertexKey) + " FALSE");
            WriteLine(2, std::string(indexKey) + " [");
            for (size_t i = 0; i < perTriangle.size(); ++i)
                WriteLine(3, Unsigned(perTriangle[i]) + (i + 1 < perTriangle.size() ? "," : ""));
            WriteLine(2, "]");
        }
    };

    WriteLine(0, "Shape {");
    WriteLine(1, "appearance Appearance {");
    // Raises the depth for the content of the Appearance node, because OnWriteMaterial and the
    // texture lines count their offsets from m_nIndent. It must be lowered by the same amount
    // before the closing brace.
    m_pCrit->m_nIndent += 2;
    // The tabs are written by hand because WriteLine would end the line, while "material " and the
    // "Material {" that follows belong on one.
    for (uint64_t i = 0; i < m_pCrit->m_nIndent; ++i)
        WriteText("\t");
    WriteText("material ");
    OnWriteMaterial(material);
    if (!textureUrl.empty())
    {
        WriteLine(0, "texture ImageTexture {");
        WriteLine(1, "url [");
        // The URL arrives already quoted and escaped from OnWriteTexturePath.
        WriteLine(2, textureUrl);
        WriteLine(1, "]");
        WriteLine(0, "}");
    }
    m_pCrit->m_nIndent -= 2;
    WriteLine(1, "}");
    WriteLine(1, "geometry IndexedFaceSet {");
    // VRML viewers may skip the back sides of a solid; FALSE makes both sides of the triangles
    // visible.
    WriteLine(2, "solid FALSE");
    WriteLine(2, "coord USE " + coordinateName);
    if (!normalName.empty())
        WriteLine(2, "normal USE " + normalName);
    if (!colorName.empty())
        WriteLine(2, "color USE " + colorName);
    if (!textureCoordinateName.empty())
        WriteLine(2, "texCoord USE " + textureCoordinateName);
    WriteLine(2, "coordIndex [");
    triangleLines(vertexIndices);
    WriteLine(2, "]");
    // Infinity or NaN has no VRML spelling. The text is still written out to the end, but the flag
    // keeps Export from committing it.
    if (!std::isfinite(creaseAngle))
        m_pCrit->m_bFailed = true;
    WriteLine(2, "creaseAngle " + FormatVRMLReal(creaseAngle));
    indexPart(normalIndices, normalPerVertex, "normalPerVertex", "normalIndex", true);
    indexPart(colorIndices, false, "colorPerVertex", "colorIndex", false);
    if (textureIndices)
    {
        WriteLine(2, "texCoordIndex [");
        triangleLines(*textureIndices);
        WriteLine(2, "]");
    }
    WriteLine(1, "}");
    WriteLine(0, "}");
    return true;
}

// ------------------------------------------------------- lines and points

bool VRMLExporter::OnWritePolyline(boost::intrusive_ptr<const VymPolyline> polyline)
{
    return OnWritePolyline(polyline->GetPoints(), DefaultLineMaterial(polyline->GetColor()));
}

bool VRMLExporter::OnWritePolyline(const std::vector<ON_3dPoint>& points, const ON_Material& material)
{
    std::string coordinateName;
    if (!OnWriteVertexArray(points, coordinateName))
        return false;
    // A single line through the points in their given order: three points become the index line "0
    // 1 2 -1".
    Polylines polylines(1);
    polylines[0].resize(points.size());
    for (size_t i = 0; i < points.size(); ++i)
        polylines[0][i] = i;
    return OnWriteLineIndexes(coordinateName, polylines, material);
}

bool VRMLExporter::OnWritePolyline(const std::vector<ON_3dPoint>& points, const Polylines& polylines,
                                   const ON_Material& material)
{
    std::string coordinateName;
    if (!OnWriteVertexArray(points, coordinateName))
        return false;
    return OnWriteLineIndexes(coordinateName, polylines, material);
}

bool VRMLExporter::OnWriteLineIndexes(const std::string& coordinateName, const Polylines& polylines,
                                      const ON_Material& material)
{
    WriteLine(0, "Shape {");
    WriteLine(1, "appearance Appearance {");
    // Same arrangement as in OnWriteMeshIndexes: the deeper indentation serves OnWriteMaterial and
    // is taken back afterwards.
    m_pCrit->m_nIndent += 2;
    for (uint64_t i = 0; i < m_pCrit->m_nIndent; ++i)
        WriteText("\t");
    WriteText("material ");
    OnWriteMaterial(material);
    m_pCrit->m_nIndent -= 2;
    WriteLine(1, "}");
    WriteLine(1, "geometry IndexedLineSet {");
    WriteLine(2, "coord USE " + coordinateName);
    WriteLine(2, "coordIndex [");
    for (size_t i = 0; i < polylines.size(); ++i)
    {
        std::string line;
        for (const size_t index : polylines[i])
            line += Unsigned(index) + " ";
        // The -1 ends one polyline, so several can share a coordinate node and stay separate
        // lines.
        line += "-1";
        if (i + 1 < polylines.size())
            line += ",";
        WriteLine(3, line);
    }
    WriteLine(2, "]");
    WriteLine(1, "}");
    WriteLine(0, "}");
    return true;
}

// Point sets get no Appearance node: their colours, if there are any, come from a Color node that
// matches the points by position. An empty colour list leaves the name empty and the "color" line
// out.
bool VRMLExporter::OnWritePointSet(boost::intrusive_ptr<const VymPointSet> pointSet)
{
    std::string coordinateName, colorName;
    if (!OnWriteVertexArray(pointSet->GetPoints(), coordinateName))
        return false;
    if (!pointSet->GetColors().empty() && !OnWriteColorArray(pointSet->GetColors(), colorName))
        return false;
    WriteLine(0, "Shape {");
    WriteLine(1, "geometry PointSet {");
    WriteLine(2, "coord USE " + coordinateName);
    if (!colorName.empty())
        WriteLine(2, "color USE " + colorName);
    WriteLine(1, "}");
    WriteLine(0, "}");
    return true;
}

// ----------------------------------------------------------- array nodes

namespace {

template <class P>
bool IsFinite(const P& p)
{
    // Lets one template serve points with and without a z member; the branch that does not apply
    // is not compiled for that type.
    if constexpr (requires { p.z; })
        return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
    else
        return std::isfinite(p.x) && std::isfinite(p.y);
}

// WriteArrayNode tests each element whatever its type. Colour channels are integers and so are
// finite, and this overload is preferred to the template, which would look for x and y.
bool IsFinite(const ON_Color&)
{
    return true;
}

// The common writer for array nodes: `header` holds the node's opening with its brace, and `text`
// turns one element into its line. Tabs are counted from m_nIndent without changing it.
template <class Element, class Text>
void WriteArrayNode(VRMLExporter::Crit& crit, const std::string& header, const char* listKey,
                    const std::vector<Element>& elements, Text text, bool withName)
{
    // One element that is not finite marks the whole export as failed. The node is still written,
    // so the walk needs no early way out.
    for (const Element& element : elements)
        if (!IsFinite(element))
            crit.m_bFailed = true;
    std::ostream& stream = crit.m_stream;
    const auto tabs = [&](uint64_t n) {
        for (uint64_t i = 0; i < n; ++i)
            stream.put('\t');
    };
    const uint64_t k = crit.m_nIndent;
    // A named node starts its own line. An unnamed one continues a line the caller has begun, so
    // its header gets no tabs, while its closing brace still does.
    if (withName)
        tabs(k);
    stream << header << "\r\n";
    tabs(k + 1);
    stream << listKey << " [\r\n";
    for (size_t i = 0; i < elements.size(); ++i)
    {
        tabs(k + 2);
        stream << text(elements[i]) << (i + 1 < elements.size() ? "," : "") << "\r\n";
    }
    tabs(k + 1);
    stream << "]\r\n";
    tabs(k);
    stream << "}\r\n";
}

// Used for normals, where six digits are enough; coordinates go through CoordinateTriple.
template <class P>
std::string PointText(const P& p)
{
    return Triple(p.x, p.y, p.z);
}

// Coordinates keep every digit they need: points far from the origin stay
// apart (see NumberText.h); normals and colours keep six digits.
template <class P>
std::string CoordinateTriple(const P& p)
{
    return CoordinateText(p.x) + " " + CoordinateText(p.y) + " " + CoordinateText(p.z);
}

// The points where the placement puts them, in their own precision: the
// points themselves without a placement, else `placed` filled.
template <class P>
const std::vector<P>& PlacedPoints(const std::vector<P>& points, const boost::optional<ON_Xform>& placement,
                                   std::vector<P>& placed)
{
    // The result refers either to the input or to `placed`, so the caller has to keep both alive
    // while it is in use. Returning the input avoids copying large arrays when there is no
    // placement.
    if (!placement)
        return points;
    placed.reserve(points.size());
    // The product is worked out in double and converted to P at the end, so float points lose
    // precision once, after the placement.
    for (const P& p : points)
        placed.emplace_back(*placement * ON_3dPoint(p.x, p.y, p.z));
    return placed;
}

// As PlacedPoints, but for directions: a normal must not be moved by the translation, and under an
// uneven scale the point transform would tilt it off its surface.
template <class V>
const std::vector<V>& PlacedNormals(const std::vector<V>& normals, const boost::optional<ON_Xform>& placement,
                                    std::vector<V>& placed)
{
    if (!placement)
        return normals;
    // Derived once for the whole array, since it depends on the placement and not on the single
    // normal.
    const ON_Xform normalPlacement = NormalPlacement(*placement);
    placed.reserve(normals.size());
    for (const V& n : normals)
        placed.emplace_back(PlaceNormal(normalPlacement, ON_3dVector(n.x, n.y, n.z)));
    return placed;
}

} // namespace

// Hands back the new name through `name`, for the "coord USE" line of the shape that follows. The
// placement is applied here, so callers pass points in the instance's own coordinates.
bool VRMLExporter::OnWriteVertexArray(const std::vector<ON_3dPoint>& vertices, std::string& name)
{
    name = m_pCrit->IssueCoordinateID();
    std::vector<ON_3dPoint> placed;
    WriteArrayNode(*m_pCrit, "DEF " + name + " Coordinate {", "point",
                   PlacedPoints(vertices, m_pCrit->m_placement, placed), CoordinateTriple<ON_3dPoint>, true);
    return true;
}

bool VRMLExporter::OnWriteVertexArray(const std::vector<ON_3fPoint>& vertices, std::string& name)
{
    name = m_pCrit->IssueCoordinateID();
    // Float vertices stay float after placing, and their text is made from the float value.
    std::vector<ON_3fPoint> placed;
    WriteArrayNode(*m_pCrit, "DEF " + name + " Coordinate {", "point",
                   PlacedPoints(vertices, m_pCrit->m_placement, placed), CoordinateTriple<ON_3fPoint>, true);
    return true;
}

// Normals take the placement from the same Crit as the vertices, so both must be written before
// OnWriteInstance puts the outer placement back.
bool VRMLExporter::OnWriteNormalArray(const std::vector<ON_3dVector>& normals, std::string& name)
{
    name = m_pCrit->IssueNormalID();
    std::vector<ON_3dVector> placed;
    WriteArrayNode(*m_pCrit, "DEF " + name + " Normal {", "vector",
                   PlacedNormals(normals, m_pCrit->m_placement, placed), PointText<ON_3dVector>, true);
    return true;
}

bool VRMLExporter::OnWriteNormalArray(const std::vector<ON_3fVector>& normals, std::string& name)
{
    name = m_pCrit->IssueNormalID();
    std::vector<ON_3fVector> placed;
    WriteArrayNode(*m_pCrit, "DEF " + name + " Normal {", "vector",
                   PlacedNormals(normals, m_pCrit->m_placement, placed), PointText<ON_3fVector>, true);
    return true;
}

// The list is written in the given order without removing duplicates, because the index lists
// refer to positions in it.
bool VRMLExporter::OnWriteColorArray(const std::vector<ON_Color>& colors, std::string& name)
{
    name = m_pCrit->IssueColorID();
    WriteArrayNode(*m_pCrit, "DEF " + name + " Color {", "color", colors, FormatVRMLColor, true);
    return true;
}

// Texture coordinates are positions in the image, so the placement does not touch them.
bool VRMLExporter::OnWriteTextureCoordinateArray(const std::vector<ON_2dPoint>& uvs, std::string& name)
{
    name = m_pCrit->IssueTextureCoordinateID();
    WriteArrayNode(*m_pCrit, "DEF " + name + " TextureCoordinate {", "point", uvs,
                   [](const ON_2dPoint& p) { return FormatVRMLReal(p.x) + " " + FormatVRMLReal(p.y); }, true);
    return true;
}

// Writes the normals as given, without a DEF name and without applying the placement.
bool VRMLExporter::OnWriteNormal(const std::vector<ON_3dVector>& normals)
{
    WriteArrayNode(*m_pCrit, "Normal {", "vector", normals, PointText<ON_3dVector>, false);
    return true;
}

// ------------------------------------------------------------- appearance

bool VRMLExporter::OnWriteColor(const ON_Color& color)
{
    // Ends a line whose key and indentation the caller has already written.
    WriteText(FormatVRMLColor(color) + "\r\n");
    return true;
}

bool VRMLExporter::OnWriteMaterial(const ON_Material& material)
{
    // Starts without tabs because the caller has just written "material " on the same line. The
    // rest is indented from m_nIndent, which the caller has to raise beforehand.
    WriteText("Material {\r\n");
    const auto key = [this](const char* text) {
        for (uint64_t i = 0; i < m_pCrit->m_nIndent + 1; ++i)
            WriteText("\t");
        WriteText(text);
    };
    key("diffuseColor ");
    OnWriteColor(material.m_diffuse);
    key("specularColor ");
    OnWriteColor(material.m_specular);
    key("emissiveColor ");
    OnWriteColor(material.m_emission);
    // The ON_Material shine is converted by GlossOfShine before it is written as VRML shininess.
    // The converted value is what gets tested, and a result that is not finite fails the export.
    const double shininess = GlossOfShine(material.Shine());
    if (!std::isfinite(shininess) || !std::isfinite(material.Transparency()))
        m_pCrit->m_bFailed = true;
    WriteLine(1, "shininess " + FormatVRMLReal(shininess));
    WriteLine(1, "transparency " + FormatVRMLReal(material.Transparency()));
    WriteLine(0, "}");
    return true;
}

// Puts a quoted URL into `url`, or returns false and leaves it untouched. Without a texture folder
// the URL points at the original image file; with one, the image is saved there as a numbered PNG
// and the URL points at that copy.
bool VRMLExporter::OnWriteTexturePath(boost::intrusive_ptr<const VymTexture> texture, std::string& url)
{
    if (!texture)
        return false;
    Crit& crit = *m_pCrit;
    if (crit.m_textureFolder.empty())
    {
        // Other kinds of texture have no file to point at, so without a texture folder they are
        // left out.
        if (!texture->IsKindOf(RUNTIME_CLASS(VymFileTexture)))
            return false;
        const auto* file = static_cast<const VymFileTexture*>(texture.get());
        url = QuoteUrl(GetRelPath(crit.m_outputPath, file->GetTextureFilePath(), true));
        return true;
    }
    // Looking up an unknown texture adds an entry with number 0, which stands for not saved yet. A
    // texture met again finds its number and reuses the PNG instead of loading and saving it once
    // more.
    uint64_t& number = crit.m_textures[texture->GetTextureUrl()];
    char name[32];
    if (number == 0)
    {
        const std::shared_ptr<const CImage> image = texture->Load();
        if (!image)
            return false;
        // The entry added above is already counted, so the first texture gets 1 and the file
        // "00000001.png"; 0 stays free for its special meaning.
        number = crit.m_textures.size();
        std::snprintf(name, sizeof(name), "%08llu.png", static_cast<unsigned long long>(number));
        std::wstring wideName;
        ConvertUTF82Unicode(name, wideName);
        // A failed save fails the export, since the file would point to an image that could not be
        // written. An image that cannot be loaded merely leaves the shape without a texture.
        if (image->Save((crit.m_textureFolder + wideName).c_str(), ImageFormatPNG) != S_OK)
        {
            crit.m_bFailed = true;
            return false;
        }
    }
    // Built again because `name` is not filled when the number was already known. With the folder
    // "tex/" and number 12 the URL becomes "tex/00000012.png", in quotes.
    std::snprintf(name, sizeof(name), "%08llu.png", static_cast<unsigned long long>(number));
    url = QuoteUrl(crit.m_relativeTextureFolder + name);
    return true;
}

} // namespace Vy
