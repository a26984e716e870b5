/*
 * Exports a model as VRML text by filling in the body step of the core exporter. WriteVrml turns
 * away models with nothing to write, then runs Export, which opens the file through OnCreateCrit
 * and hands over bodies through OnWriteBody. For a body, the mesh shapes go out first, then the
 * faces, taken from a tessellation stored for the same two tolerances. Points and normals are
 * written as named nodes before the shapes that refer to them with USE, so the names returned by
 * WriteSharedNodes link the two. The open file, indent and tolerances live in m_pCrit.
 */
#include "app/exchange/VrmlWriter.h"

#include "core/base/FileWriteFailure.h"
#include "core/exchange/VRMLExporter.h"
#include "app/exchange/NothingToExport.h"
#include "core/formats/EdgeMarkedMesh.h"
#include "core/model/MaterialGloss.h"
#include "core/model/VymBody.h"
#include "core/model/VymFace.h"
#include "core/model/VymInstance.h"
#include "core/model/VymMaterial.h"
#include "core/model/VymMesh.h"
#include "core/model/VymModel.h"
#include "core/model/VymSurface.h"
#include "core/tessellation/VyaMeshBody.h"
#include "mesh/VyaMesh.h"
#include "platform/mfc/CString.h"
#include "platform/mfc/CWaitCursor.h"
#include "platform/opennurbs/ON_Material.h"
#include "platform/win32/FileWriteError.h"

#include <variant>

namespace {

using Vy::VyaMeshPrimitive;
using Vy::VymFace;
using Vy::VymMesh;

constexpr const wchar_t* kCompressionFailed = L"wrzファイルの書き出しに失敗しました";
constexpr const wchar_t* kExportFailed = L"VRMLエクスポートに失敗しました";

// The material of a shape without one: the given diffuse colour, grey
// highlights, shininess 0.37, opaque.
ON_Material DefaultMaterial(const ON_Color& diffuse)
{
    ON_Material material;
    // Rebuilding the colour from its three components drops the alpha of the given one; opacity is
    // set through SetTransparency.
    material.m_diffuse = ON_Color(diffuse.Red(), diffuse.Green(), diffuse.Blue());
    material.m_specular = ON_Color(130, 130, 130);
    // This is the material's own shine scale; WriteMaterial passes it through GlossOfShine before
    // it becomes the shininess in the file.
    material.SetShine(0.63 * ON_Material::MaxShine());
    material.SetTransparency(0.0);
    return material;
}

// Used for mesh shapes and for faces that carry their own arrays; faces on shared arrays fall back
// on the face's colour instead. As fractions of 255 it is about 0.463, 0.369 and 0.086.
const ON_Color kMeshDiffuse(118, 94, 22);

// The fallback also serves a material whose primitive 0 is null. The result is a copy, so it does
// not depend on the material staying alive.
ON_Material MaterialOr(const boost::intrusive_ptr<Vy::VymMaterial>& material, const ON_Material& fallback)
{
    if (material)
        if (const auto front = material->GetPrimitive(0))
            return *front;
    return fallback;
}

std::string Unsigned(uint64_t value)
{
    return std::to_string(value);
}

std::string TriangleText(const VyaMeshPrimitive::TriangleIndex& t)
{
    // In VRML, -1 ends a polygon, so the triangle 0, 1, 2 becomes "0,1,2,-1".
    return Unsigned(t[0]) + "," + Unsigned(t[1]) + "," + Unsigned(t[2]) + ",-1";
}

const char* Separator(size_t i, size_t count)
{
    // With a count of 3, items 0 and 1 get a comma and item 2 none. Adding to i instead of
    // subtracting from count avoids wrapping round when count is 0.
    return i + 1 < count ? "," : "";
}

// The state of one export: the exporter's instance walk, text and file
// handling, with the program's own body, shape and material nodes.
class VrmlWriter : public Vy::VRMLExporter
{
public:
    VrmlWriter(double distTol, double circleDivTol)
    {
        // Both tolerances must be set before Export runs, because OnCreateCrit copies them into
        // the state that WriteBody later reads.
        SetDistTol(distTol);
        SetCircleDivTol(circleDivTol);
    }

protected:
    // Opens the file only: a missing folder is a failure, not made.
    std::shared_ptr<Crit> OnCreateCrit(boost::intrusive_ptr<const Vy::VymModel>, const wchar_t* path,
                                       const wchar_t*) override
    {
        auto crit = std::make_shared<Crit>();
        crit->m_dDistTol = m_dDistTol;
        crit->m_dCircleDivTol = m_dCircleDivTol;
        crit->m_outputPath = path;
        // A null result tells the caller that the file did not open.
        if (!crit->m_stream.Open(CString(path).ToNativePath()))
            return nullptr;
        return crit;
    }

    bool OnWriteBody(boost::intrusive_ptr<const Vy::VymBody> body) override
    {
        // The answer is true whatever was found, so a body with nothing to write does not stop the
        // export.
        WriteBody(*body);
        return true;
    }

private:
    // Names of the nodes that a shape refers to. An empty color means that no Color node was
    // written, and WriteIndexedFaceSet then leaves out its "color USE" line.
    struct SharedNames
    {
        std::string coord, normal, color;
    };

    void WriteBody(const Vy::VymBody& body);
    void WriteMeshShape(const Vy::VyaMesh& mesh, const ON_Material& material);
    void WriteFaceShape(const SharedNames& names, const Vy::VyaMeshBody& meshBody, const Vy::VymFace& face);
    SharedNames WriteSharedNodes(const VyaMeshPrimitive::VertexArray& vertices,
                                 const VyaMeshPrimitive::NormalArray& normals,
                                 const VyaMeshPrimitive::ColorArray* colors);
    void WriteIndexedFaceSet(const SharedNames& names, const VyaMeshPrimitive::TriangleIndexArray& vertexIndices,
                             const VyaMeshPrimitive::IndexArray& normalIndices,
                             const VyaMeshPrimitive::IndexArray* colorIndices, const ON_Material& material);
    void WriteTriangleLines(const VyaMeshPrimitive::TriangleIndexArray& triangles);
    void WriteIndexList(const char* perVertexKey, const char* indexKey, const VyaMeshPrimitive::IndexArray& indices);
    void WriteMaterial(const ON_Material& material);
    void WriteEdgeLines(const std::string& coordName, const std::vector<EdgeMarkedMesh::MarkedEdge>& edges,
                        const ON_Color& color);
};

// The mesh shapes come first because the early returns further down give up on the faces alone.
void VrmlWriter::WriteBody(const Vy::VymBody& body)
{
    for (const auto& shape : body.GetShapes()) {
        if (!shape->IsKindOf(RUNTIME_CLASS(VymMesh)))
            continue;
        const auto& mesh = static_cast<const Vy::VymMesh&>(*shape);
        if (const auto primitive = mesh.GetPrimitive())
            WriteMeshShape(*primitive, MaterialOr(mesh.GetMaterial(), DefaultMaterial(kMeshDiffuse)));
    }

    std::pair<Vy::ProxyMeshMapKey, boost::intrusive_ptr<Vy::VymMesh>> proxy;
    // The lookup needs the tolerances of this export; an entry found with a null mesh counts as
    // not found.
    if (!body.FindProxyMeshOfSatisfyTolerance(Vy::ProxyMeshMapKey(m_pCrit->m_dDistTol, m_pCrit->m_dCircleDivTol),
                                              proxy) ||
        !proxy.second)
        return;
    const boost::intrusive_ptr<const Vy::VyaMesh> primitive = proxy.second->GetPrimitive();
    // The step from face to triangles needs GetTessellatedFace, which is called on a VyaMeshBody.
    // The raw pointer stays valid because primitive holds the object until the function ends.
    const auto* meshBody = dynamic_cast<const Vy::VyaMeshBody*>(primitive.get());
    if (!meshBody)
        return;

    const auto faces = [&body](auto write) {
        for (const auto& shape : body.GetShapes())
            if (shape->IsKindOf(RUNTIME_CLASS(VymFace)))
                write(boost::intrusive_ptr<const Vy::VymFace>(static_cast<const Vy::VymFace*>(shape.get())));
    };
    // A tessellation comes in two layouts: one vertex array for the whole body, with faces that
    // index into it, or none here and separate arrays in the face meshes.
    const auto vertices = meshBody->GetVertexArray();
    if (!vertices) {
        // Every face carries its own arrays.
        faces([&](const boost::intrusive_ptr<const Vy::VymFace>& face) {
            const auto faceMesh = meshBody->GetTessellatedFace(face);
            const auto surface = face->GetSurface();
            if (faceMesh && surface)
                WriteMeshShape(*faceMesh, MaterialOr(surface->GetMaterial(), DefaultMaterial(kMeshDiffuse)));
        });
        return;
    }
    const auto normals = meshBody->GetNormalArray();
    if (!normals)
        return;
    // Written once, ahead of the faces, since a USE must follow the node it names. Faces carry no
    // vertex colours, hence the null.
    const SharedNames names = WriteSharedNodes(*vertices, *normals, nullptr);
    faces([&](const boost::intrusive_ptr<const Vy::VymFace>& face) { WriteFaceShape(names, *meshBody, *face); });
}

void VrmlWriter::WriteMeshShape(const Vy::VyaMesh& mesh, const ON_Material& material)
{
    const auto vertexIndices = mesh.GetVertexIndexArray();
    const auto normalIndices = mesh.GetNormalIndexArray();
    const auto vertices = mesh.GetVertexArray();
    const auto normals = mesh.GetNormalArray();
    // Checked before any output, so a mesh that cannot be written leaves no half-finished node
    // behind.
    if (!vertexIndices || !vertices)
        return;
    if (!normalIndices || !normals) {
        // A mesh that carries no normals is written with one per triangle,
        // made on a copy, instead of being left out of a file that is then
        // reported as written.
        const auto copy = boost::dynamic_pointer_cast<Vy::VyaMesh>(mesh.Duplicate());
        // The inner call cannot come back to this branch, because the copy is passed on only with
        // both normal arrays present. If the normals cannot be made, nothing is written for this
        // mesh.
        if (copy && copy->CreateNormalPerTriangle() && copy->GetNormalIndexArray() && copy->GetNormalArray())
            WriteMeshShape(*copy, material);
        return;
    }
    // An empty colour array would be a Color node that every colour index
    // points past: it is left out, and with it the "color USE" line.
    const auto colors = mesh.GetColorArray();
    const SharedNames names =
        WriteSharedNodes(*vertices, *normals, colors && !colors->empty() ? colors.get() : nullptr);
    WriteIndexedFaceSet(names, *vertexIndices, *normalIndices, mesh.GetColorIndexArray().get(), material);
    // Marked edges index the same vertices as the triangles, so they reuse the Coordinate node
    // just written.
    if (const auto* marked = dynamic_cast<const EdgeMarkedMesh*>(&mesh))
        WriteEdgeLines(names.coord, marked->m_markedEdges, marked->m_markColor);
}

void VrmlWriter::WriteFaceShape(const SharedNames& names, const Vy::VyaMeshBody& meshBody, const Vy::VymFace& face)
{
    // The face must already be owned by an intrusive_ptr, as it is in WriteBody: with no other
    // owner, the release of this temporary pointer would delete it.
    const auto faceMesh = meshBody.GetTessellatedFace(boost::intrusive_ptr<const Vy::VymFace>(&face));
    if (!faceMesh)
        return;
    const auto vertexIndices = faceMesh->GetVertexIndexArray();
    const auto normalIndices = faceMesh->GetNormalIndexArray();
    const auto surface = face.GetSurface();
    if (!vertexIndices || !normalIndices || !surface)
        return;
    const ON_Material material = MaterialOr(surface->GetMaterial(), DefaultMaterial(face.GetColor()));
    // The index arrays of the face mesh point into the body's shared arrays, whose names came from
    // the caller. The empty colour name and null indices suppress the colour lines.
    WriteIndexedFaceSet(SharedNames{names.coord, names.normal, {}}, *vertexIndices, *normalIndices, nullptr,
                        material);
}

VrmlWriter::SharedNames VrmlWriter::WriteSharedNodes(const VyaMeshPrimitive::VertexArray& vertices,
                                                     const VyaMeshPrimitive::NormalArray& normals,
                                                     const VyaMeshPrimitive::ColorArray* colors)
{
    // The three calls fill the names by reference; without colours the last one stays empty.
    SharedNames names;
    OnWriteVertexArray(vertices, names.coord);
    OnWriteNormalArray(normals, names.normal);
    if (colors)
        OnWriteColorArray(*colors, names.color);
    return names;
}

void VrmlWriter::WriteIndexedFaceSet(const SharedNames& names,
                                     const VyaMeshPrimitive::TriangleIndexArray& vertexIndices,
                                     const VyaMeshPrimitive::IndexArray& normalIndices,
                                     const VyaMeshPrimitive::IndexArray* colorIndices, const ON_Material& material)
{
    WriteLine(0, "Shape {");
    WriteLine(1, "appearance Appearance {");
    // WriteLine levels count from m_nIndent, so raising it by two lets WriteMaterial number its
    // lines from 0. With an indent of 3, "material" has 5 tabs, its fields 6 and its closing brace
    // 5. The matching subtraction must follow, or the rest of the file shifts.
    m_pCrit->m_nIndent += 2;
    // WriteMaterial continues on this same line, so the key is written without a line end and its
    // tabs are added by hand.
    WriteText(std::string(m_pCrit->m_nIndent, '\t') + "material ");
    WriteMaterial(material);
    m_pCrit->m_nIndent -= 2;
    WriteLine(1, "}");
    WriteLine(1, "geometry IndexedFaceSet {");
    // VRML treats a face set as solid by default, which lets viewers skip back faces; FALSE keeps
    // triangles visible from both sides.
    WriteLine(2, "solid FALSE");
    WriteLine(2, "coord USE " + names.coord);
    WriteLine(2, "normal USE " + names.normal);
    if (!names.color.empty())
        WriteLine(2, "color USE " + names.color);
    WriteLine(2, "coordIndex [");
    WriteTriangleLines(vertexIndices);
    WriteLine(2, "]");
    WriteIndexList("normalPerVertex", "normalIndex", normalIndices);
    if (colorIndices)
        WriteIndexList("colorPerVertex", "colorIndex", *colorIndices);
    WriteLine(1, "}");
    WriteLine(0, "}");
}

void VrmlWriter::WriteTriangleLines(const VyaMeshPrimitive::TriangleIndexArray& triangles)
{
    // Serves coordIndex and the per-corner lists alike. Two triangles give "0,1,2,-1," and then
    // "0,2,3,-1" without the final comma.
    for (size_t i = 0; i < triangles.size(); ++i)
        WriteLine(3, TriangleText(triangles[i]) + Separator(i, triangles.size()));
}

// One line per triangle: its three indices in the per-corner form, its one
// index (after the per-vertex key set to FALSE) in the per-triangle form.
void VrmlWriter::WriteIndexList(const char* perVertexKey, const char* indexKey,
                                const VyaMeshPrimitive::IndexArray& indices)
{
    // A null pointer means the variant holds the per-corner form. The per-vertex keys are TRUE by
    // default in VRML, so only the per-triangle form has to write one.
    const auto* perTriangle = std::get_if<VyaMeshPrimitive::kPerTriangle>(&indices);
    if (perTriangle)
        WriteLine(2, std::string(perVertexKey) + " FALSE");
    WriteLine(2, std::string(indexKey) + " [");
    if (perTriangle) {
        // Here an entry stands for a whole face and takes no -1: normals 4 and 7 for two triangles
        // give "4," and "7".
        for (size_t i = 0; i < perTriangle->size(); ++i)
            WriteLine(3, Unsigned((*perTriangle)[i]) + Separator(i, perTriangle->size()));
    } else {
        WriteTriangleLines(std::get<VyaMeshPrimitive::kPerCorner>(indices));
    }
    WriteLine(2, "]");
}

// From "Material {" (the caller wrote the key in front of it) to its brace.
void VrmlWriter::WriteMaterial(const ON_Material& material)
{
    // WriteText adds no line end, so the CR LF is spelled out.
    WriteText("Material {\r\n");
    WriteLine(1, "diffuseColor " + Vy::FormatVRMLColor(material.m_diffuse));
    WriteLine(1, "specularColor " + Vy::FormatVRMLColor(material.m_specular));
    WriteLine(1, "shininess " + Vy::FormatVRMLReal(Vy::GlossOfShine(material.Shine())));
    WriteLine(1, "transparency " + Vy::FormatVRMLReal(material.Transparency()));
    WriteLine(0, "}");
}

void VrmlWriter::WriteEdgeLines(const std::string& coordName, const std::vector<EdgeMarkedMesh::MarkedEdge>& edges,
                                const ON_Color& color)
{
    WriteLine(0, "Shape {");
    WriteLine(1, "appearance Appearance {");
    // VRML does not light line sets, so the mark colour must be emissive to show.
    WriteLine(2, "material Material { emissiveColor " + Vy::FormatVRMLColor(color) + " }");
    WriteLine(1, "}");
    WriteLine(1, "geometry IndexedLineSet {");
    WriteLine(2, "coord USE " + coordName);
    WriteLine(2, "coordIndex [");
    // The -1 ends the polyline after two points, so the edge from 3 to 8 becomes "3 8 -1" and is
    // not joined to the next.
    for (size_t i = 0; i < edges.size(); ++i)
        WriteLine(3, Unsigned(edges[i].first) + " " + Unsigned(edges[i].second) + " -1" + Separator(i, edges.size()));
    WriteLine(2, "]");
    WriteLine(1, "}");
    WriteLine(0, "}");
}

} // namespace

bool WriteVrml(boost::intrusive_ptr<Vy::VymModel> model, double distTol, double circleDivTol,
               const std::wstring& path)
{
    CWaitCursor wait;
    // A missing model or root instance returns false without a message.
    if (!model || !model->GetRootInstance())
        return false;
    // Asked before the writer exists, so an existing file at the path is not touched when
    // everything to export is hidden.
    if (OnlyHiddenToExport(model.get(), ExportedKinds::Scene))
        return ReportNothingToExport(kExportFailed, path, model.get(), ExportedKinds::Scene);
    VrmlWriter writer(distTol, circleDivTol);
    return Vy::WriteOrReport(kExportFailed, path, [&] {
        if (writer.Export(boost::intrusive_ptr<const Vy::VymModel>(model), path.c_str(), nullptr))
            return true;
        // Asked only after Export has failed. The exception carries the compression message and
        // the last write error in place of the general export message; other failures return
        // false.
        if (writer.CompressionFailed())
            throw Vy::FileNotWrittenError(kCompressionFailed, path, GetLastFileWriteError());
        return false;
    });
}
