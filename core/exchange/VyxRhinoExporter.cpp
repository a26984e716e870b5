/*
 * Turns a visible Vym model tree into an opennurbs model in memory and writes that as a Rhino
 * archive of version 2, 3 or 4. Export walks the instances from the root, carrying the accumulated
 * placement; each body is split into groups of shapes with one material or colour, and each group
 * becomes at most one brep plus separate mesh objects on the body's layer. Tables refer to each
 * other by position, so an index is taken from a table's size just before the entry is appended.
 * Material, texture and layer bookkeeping lasts for one Export call, while edge and vertex indices
 * last for one group. Pictures are copied beside the target during the conversion, before the
 * archive itself is written.
 */
#include "core/exchange/VyxRhinoExporter.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "core/exchange/ExportPlacement.h"
#include "core/exchange/RhinoGeometry.h"
#include "core/exchange/RhinoMemoryArchive.h"
#include "core/base/StringUtil.h"
#include "core/model/MaterialGloss.h"
#include "core/model/VymAssembly.h"
#include "core/model/VymBody.h"
#include "core/model/VymCurve.h"
#include "core/model/VymEdge.h"
#include "core/model/VymFace.h"
#include "core/model/VymFileTexture.h"
#include "core/model/VymInstance.h"
#include "core/model/VymLoop.h"
#include "core/model/VymMaterial.h"
#include "core/model/VymMesh.h"
#include "core/model/VymModel.h"
#include "core/model/VymPointSet.h"
#include "core/model/VymShadingShape.h"
#include "core/model/VymSurface.h"
#include "core/model/VymTEdge.h"
#include "core/model/VymTexture.h"
#include "core/model/VymUVCurve.h"
#include "core/model/VymVertex.h"
#include "mesh/VyaMesh.h"
#include "platform/mfc/CString.h"
#include "platform/opennurbs/ONX_Model.h"
#include "platform/opennurbs/ON_BoundingBox.h"
#include "platform/opennurbs/ON_Material.h"
#include "platform/win32/ReplacingFile.h"
#include "platform/opennurbs/ON_Mesh.h"
#include "platform/opennurbs/ON_NurbsCurve.h"
#include "platform/image/CImage.h"
#include "platform/opennurbs/ON_NurbsSurface.h"
#include "platform/win32/Guid.h"

namespace Vy {

namespace {

constexpr char kComment[] = "Export from Q7T VyxRhinoExporter";

ON_UUID NewUuid()
{
    // Any status other than RPC_S_OK throws, so no object, layer or material is stored with an
    // unset id. Nothing in the conversion catches it, so it leaves Export before the archive is
    // written.
    ON_UUID id;
    if (UuidCreate(&id) != RPC_S_OK)
        throw std::runtime_error("cannot make an identifier");
    return id;
}

// The path as the system takes it, byte for byte.
std::filesystem::path NativePath(const std::wstring& path)
{
    return std::filesystem::path(CString(path.c_str()).ToNativePath());
}

// Writes the bytes to a temporary file beside `path` and renames it over the
// name once complete (ReplacingFile): a failed write leaves what stood there,
// and a link or FIFO at the name is replaced, never written through. The
// path reaches the system byte for byte.
bool WriteFileWhole(const std::wstring& path, const std::vector<unsigned char>& bytes)
{
    ReplacingFile file(CString(path.c_str()).ToNativePath());
    return file.Write(bytes.data(), bytes.size()) && file.Commit();
}

// Which side or line of constant parameter of the surface a trim curve runs
// along: the curve's parameter box flat in one direction at the domain's
// end (a side) or inside it (x or y iso).
ON_BrepTrim::ISO IsoOfTrim(const ON_Surface& surface, const ON_Curve& curve)
{
    const ON_BoundingBox box = curve.BoundingBox();
    if (!box.IsValid())
        return ON_BrepTrim::not_iso;
    const ON_Interval u = surface.Domain(0);
    const ON_Interval v = surface.Domain(1);
    // The tolerance grows with the longer domain but never falls below 1e-9: domains of length
    // 1000 and 1 give 1e-6, and two domains of length 0.01 still give 1e-9.
    const double tolerance = 1e-9 * std::max({1.0, u.Length(), v.Length()});
    const auto at = [tolerance](double a, double b) { return std::fabs(a - b) <= tolerance; };
    // A box flat in x means u is constant along the trim. With a u domain of 0 to 2, a trim at x =
    // 0 is W_iso, at x = 2 E_iso and at x = 1 x_iso. This test comes first, so a box flat in both
    // directions is classified by x.
    if (box.m_max.x - box.m_min.x <= tolerance) {
        const double x = 0.5 * (box.m_min.x + box.m_max.x);
        return at(x, u[0]) ? ON_BrepTrim::W_iso : at(x, u[1]) ? ON_BrepTrim::E_iso : ON_BrepTrim::x_iso;
    }
    if (box.m_max.y - box.m_min.y <= tolerance) {
        const double y = 0.5 * (box.m_min.y + box.m_max.y);
        return at(y, v[0]) ? ON_BrepTrim::S_iso : at(y, v[1]) ? ON_BrepTrim::N_iso : ON_BrepTrim::y_iso;
    }
    return ON_BrepTrim::not_iso;
}

// A value of an array through an index, with the index checked.
template <class T> const T& At(const std::vector<T>& array, size_t index)
{
    // An index past the end throws std::out_of_range. In the mesh conversion that ends the whole
    // export before anything is written to the target path.
    return array.at(index);
}

std::wstring FileNameOf(const std::wstring& path)
{
    std::wstring folder, name;
    SplitFileName(path, folder, name);
    return name;
}

// Whether two folders are the same one (links and relative parts resolved).
bool SameFolder(const std::wstring& a, const std::wstring& b)
{
    // An empty folder stands for the current directory. If either path cannot be resolved the
    // answer is false, which makes AddTextures copy the picture instead of using it in place.
    std::error_code error;
    const std::filesystem::path x = std::filesystem::weakly_canonical(NativePath(a.empty() ? L"." : a), error);
    if (error)
        return false;
    const std::filesystem::path y = std::filesystem::weakly_canonical(NativePath(b.empty() ? L"." : b), error);
    // Appending an empty component gives both paths a trailing separator, so "a/b" and "a/b/"
    // compare equal.
    return !error && x.lexically_normal() / "" == y.lexically_normal() / "";
}

// `stem` + `extension`, or where a file holds that name the first of
// `stem` + "_0", "_1", ... + `extension` that none holds: files the export
// adds never replace what stands beside it.
std::wstring FreePath(const std::wstring& stem, const std::wstring& extension)
{
    std::wstring path = stem + extension;
    std::error_code error;
    // If "wood.png" and "wood_0.png" both exist, the loop tries "wood_0.png", then "wood_1.png",
    // and returns the latter. The error overload of exists reports a failed query as false, so
    // such a query ends the search instead of throwing.
    for (size_t n = 0; std::filesystem::exists(NativePath(path), error); ++n)
        path = stem + L"_" + std::to_wstring(n) + extension;
    return path;
}

// A grey picture of the alpha channel of a 32-bit picture with alpha, saved
// as PNG data beside it under its stem + "_alpha.png" (FreePath); the path
// made, or empty when the picture has no alpha or anything fails.
std::wstring MakeAlphaMap(const std::wstring& textureFile)
{
    CImage image;
    // The copy loop below reads a fourth byte from each pixel, so only pictures with 32 bits per
    // pixel and real alpha may pass.
    if (FAILED(image.Load(textureFile.c_str())) || image.GetBPP() != 32 || !image.HasAlphaChannel())
        return {};
    CImage alpha;
    if (!alpha.Create(image.GetWidth(), image.GetHeight(), 24))
        return {};
    for (int y = 0; y < image.GetHeight(); ++y) {
        for (int x = 0; x < image.GetWidth(); ++x) {
            // Byte 3 of a 32-bit pixel is its alpha. Written to all three channels of the 24-bit
            // picture it gives grey, so an alpha of 128 becomes (128, 128, 128). Asking for each
            // pixel's address keeps row padding and row direction out of this loop.
            const unsigned char level = static_cast<const unsigned char*>(image.GetPixelAddress(x, y))[3];
            auto* grey = static_cast<unsigned char*>(alpha.GetPixelAddress(x, y));
            grey[0] = grey[1] = grey[2] = level;
        }
    }
    std::wstring stem, extension;
    SplitFileExtension(textureFile, stem, extension, false);
    const std::wstring path = FreePath(stem + L"_alpha", L".png");
    return FAILED(alpha.Save(path.c_str(), ImageFormatPNG)) ? std::wstring() : path;
}

} // namespace

// Orders keys by the content of the materials, not by pointer, so equal materials held in
// different objects find the same map entry. The texture path decides only between equal
// materials. Both material pointers must be set, which GetMaterialKey ensures.
bool VyxRhinoExporter::MaterialKey::operator<(const MaterialKey& other) const
{
    const int order = material->Compare(*other.material);
    if (order != 0)
        return order < 0;
    return texturePath < other.texturePath;
}

// Holds what is gathered for one group of shapes until SetModelObject hands it to the model.
// Destroying the geometry it owns needs the complete opennurbs types, which are known here.
VyxRhinoExporter::RhinoExportCrit::RhinoExportCrit() = default;
VyxRhinoExporter::RhinoExportCrit::~RhinoExportCrit() = default;

VyxRhinoExporter::VyxRhinoExporter() = default;
VyxRhinoExporter::VyxRhinoExporter(const VyxRhinoExporter& other) = default;
VyxRhinoExporter& VyxRhinoExporter::operator=(const VyxRhinoExporter& other) = default;
VyxRhinoExporter::~VyxRhinoExporter() = default;

// Returns false for a null model, a version outside 2 to 4, or a failure to build or write the
// archive. The archive is completed in memory first, so a failed conversion never touches the file
// at the path. An invisible root is no failure: it gives an archive without objects.
bool VyxRhinoExporter::Export(boost::intrusive_ptr<VymModel> model, const std::wstring& path, int version)
{
    // AddTextures derives the export folder from this path, so it has to be set before the
    // conversion starts.
    m_path = path;
    m_unwrittenPointSets = 0;
    if (version < 2 || version > 4 || !model)
        return false;
    // What an earlier export found belongs to its own file: its material
    // indices point into that file's table, its texture copies lie beside it
    // and its layers took the numbers.
    m_materialIndices.clear();
    m_textureFiles.clear();
    m_materials.clear();
    m_bodyCounter = 0;
    m_placement.reset();
    ONX_Model onx;
    // The convert methods reach the model through this pointer to a local object. The guard is
    // declared after onx and so is destroyed first, clearing the pointer on every way out,
    // exceptions included.
    m_model = &onx;
    struct Reset
    {
        ONX_Model*& model;
        ~Reset() { model = nullptr; }
    } reset{m_model};
    ConvertVymInstanceToRhino(model->GetRootInstance());
    RhinoMemoryWriter archive;
    if (!onx.Write(archive, version, kComment))
        return false;
    return WriteFileWhole(path, archive.Bytes());
}

// Walks the tree depth first. An invisible instance returns at once, so everything beneath it is
// left out as well, whatever the visibility of its children.
bool VyxRhinoExporter::ConvertVymInstanceToRhino(boost::intrusive_ptr<const VymInstance> instance)
{
    if (!instance || !instance->IsVisible())
        return false;
    // Children read m_placement as the placement of their parent, so the incoming value is kept
    // and put back at the end. Without that, the next sibling would be placed beneath this
    // instance.
    const boost::optional<ON_Xform> above = m_placement;
    m_placement = PlacementBeneath(above, *instance);
    if (const auto assembly = instance->GetChildAssembly()) {
        for (const auto& child : assembly->GetChildInstances())
            ConvertVymInstanceToRhino(child);
    }
    if (const auto body = instance->GetChildBody()) {
        // The running number keeps layer names distinct when instances share a name: two instances
        // called "Bolt" met first become "Bolt_0" and "Bolt_1". It also advances for a body that
        // ends up without a layer, so gaps can occur.
        const std::wstring name = instance->GetName() + L"_" + std::to_wstring(m_bodyCounter++);
        ConvertVymBodyToRhino(body, name);
    }
    m_placement = above;
    return true;
}

void VyxRhinoExporter::ConvertVymBodyToRhino(boost::intrusive_ptr<const VymBody> body, std::wstring layerName)
{
    // This is the position the layer will take when it is appended at the end. Objects are tagged
    // with it before the layer exists, which holds because no other layer is added in between.
    const int layerIndex = static_cast<int>(m_model->m_layer_table.size());
    // Point sets belong to no group and are not written, so they are counted here, before the
    // early return. A body reached through several instances is counted each time.
    for (const auto& shape : body->GetShapes()) {
        const auto points = boost::dynamic_pointer_cast<const VymPointSet>(shape);
        if (points && !points->GetPoints().empty())
            ++m_unwrittenPointSets;
    }
    ShapeGroups groups;
    CollectShapesWithSameColorOrMaterial(body->GetShapes(), groups);
    if (groups.empty())
        return;
    for (const auto& [shapes, materialIndex] : groups) {
        // Every group starts with fresh edge and vertex maps. An edge between two faces of
        // different groups is therefore written once in each brep, and neither brep records the
        // other face.
        RhinoExportCrit crit;
        crit.materialIndex = materialIndex;
        for (const auto& shape : shapes) {
            // The group's objects take the colour of its last shape. In a group formed by colour
            // all shapes agree; in a group formed by material their own colours may differ.
            crit.color = shape->GetColor();
            if (const auto face = boost::dynamic_pointer_cast<const VymFace>(shape))
                ConvertVymFaceToRhino(face, crit);
            else if (const auto mesh = boost::dynamic_pointer_cast<const VymMesh>(shape))
                ConvertVymMeshToRhino(mesh, crit);
        }
        SetModelObject(crit, layerIndex);
    }
    ON_Layer layer;
    layer.SetLayerIndex(layerIndex);
    layer.SetLayerName(ON_wString(layerName.c_str()));
    layer.m_layer_id = NewUuid();
    m_model->m_layer_table.push_back(layer);
}

// Sorts faces and meshes into groups in the order in which each material or colour first appears;
// other shapes are skipped. The maps hold positions in the group list. Resolving a material here
// also adds it to the model's material table when it is new.
void VyxRhinoExporter::CollectShapesWithSameColorOrMaterial(const std::list<boost::intrusive_ptr<VymShape>>& shapes,
                                                            ShapeGroups& groups)
{
    std::map<int, size_t> byMaterial;
    std::map<unsigned int, size_t> byColor;
    for (const auto& shape : shapes) {
        boost::intrusive_ptr<VymShadingShape> shading;
        if (const auto face = boost::dynamic_pointer_cast<VymFace>(shape))
            shading = face->GetSurface();
        else if (const auto mesh = boost::dynamic_pointer_cast<VymMesh>(shape))
            shading = mesh;
        else
            continue;
        ON_Color color;
        const int materialIndex =
            shading ? ConvertVymMaterialToRhino(shading->GetMaterial(), shading->GetTexture(), shape->GetColor(), color)
                    : -1;
        size_t group;
        if (materialIndex >= 0) {
            // A new key is stored with the position the next group will get. With two groups
            // present it receives 2, which equals the size tested below and causes the append; a
            // known key yields a smaller position and no append.
            const auto found = byMaterial.try_emplace(materialIndex, groups.size());
            group = found.first->second;
        } else {
            const auto found = byColor.try_emplace(static_cast<unsigned int>(shape->GetColor()), groups.size());
            group = found.first->second;
        }
        if (group == groups.size())
            groups.emplace_back(std::vector<boost::intrusive_ptr<const VymShape>>{}, materialIndex);
        groups[group].first.push_back(shape);
    }
}

// The material must not be null. A missing primitive is replaced by a default ON_Material, so the
// comparison always has something to compare. A texture that is not a file texture leaves the path
// empty and shares the key of an untextured material, which fits because AddTextures attaches
// nothing for it.
VyxRhinoExporter::MaterialKey VyxRhinoExporter::GetMaterialKey(boost::intrusive_ptr<const VymMaterial> material,
                                                               boost::intrusive_ptr<const VymTexture> texture) const
{
    MaterialKey key;
    key.material = material->GetPrimitive(0);
    if (!key.material)
        key.material = std::make_shared<ON_Material>();
    if (const auto file = boost::dynamic_pointer_cast<const VymFileTexture>(texture))
        key.texturePath = file->GetTextureFilePath();
    return key;
}

int VyxRhinoExporter::GetMaterialIndex(boost::intrusive_ptr<const VymMaterial> material,
                                       boost::intrusive_ptr<const VymTexture> texture) const
{
    const auto found = m_materialIndices.find(GetMaterialKey(material, texture));
    return found == m_materialIndices.end() ? -1 : found->second;
}

// Returns the material's index in the model's table, adding it on first use, or -1 without a
// material, in which case the shape's own colour is the result.
int VyxRhinoExporter::ConvertVymMaterialToRhino(boost::intrusive_ptr<VymMaterial> material,
                                                boost::intrusive_ptr<VymTexture> texture, const ON_Color& shapeColor,
                                                ON_Color& resultColor)
{
    if (!material) {
        resultColor = shapeColor;
        return -1;
    }
    auto copy = std::make_shared<ON_Material>();
    if (const auto front = material->GetPrimitive(0))
        *copy = *front;
    // Written in Rhino's reading, where the shine grows with the gloss.
    copy->SetShine(GlossOfShine(copy->Shine()) * ON_Material::MaxShine());
    // The lookup builds its key from the model's material, not from the copy with the converted
    // shine. The emplace below uses the same source, so both agree on what counts as the same
    // material.
    const int known = GetMaterialIndex(material, texture);
    if (known >= 0) {
        resultColor = copy->Diffuse();
        return known;
    }
    // The table receives a copy of this record, so textures, index and id must all be in place
    // before push_back. Anything set later would not reach the file.
    if (texture)
        AddTextures(*texture, *copy);
    const int index = static_cast<int>(m_model->m_material_table.size());
    copy->m_material_index = index;
    copy->m_material_id = NewUuid();
    m_model->m_material_table.push_back(*copy);
    resultColor = copy->Diffuse();
    m_materials.push_back(copy);
    m_materialIndices.emplace(GetMaterialKey(material, texture), index);
    return index;
}

// Attaches the picture, and its alpha map if there is one, to the material. Results are cached by
// texture URL, so materials using the same picture share one copied file. An empty result is
// cached too, so a picture that could not be copied is not tried again during this export.
void VyxRhinoExporter::AddTextures(const VymTexture& texture, ON_Material& material)
{
    const std::wstring url = texture.GetTextureUrl();
    auto files = m_textureFiles.find(url);
    if (files == m_textureFiles.end()) {
        std::wstring textureFile, alphaFile;
        if (const auto* file = dynamic_cast<const VymFileTexture*>(&texture)) {
            std::wstring exportFolder, exportName, textureFolder, textureName;
            SplitFileName(m_path, exportFolder, exportName);
            SplitFileName(file->GetTextureFilePath(), textureFolder, textureName);
            // Only the bare file name is written into the material, so the picture has to lie in
            // the export folder. One already there is used in place; any other is copied under a
            // free name.
            if (SameFolder(textureFolder, exportFolder)) {
                textureFile = file->GetTextureFilePath();
            } else {
                std::wstring stem, extension;
                SplitFileExtension(textureName, stem, extension, false);
                const std::wstring target = FreePath(ConnectPath(exportFolder, stem), extension);
                if (file->CopyTextureFile(target))
                    textureFile = target;
            }
            if (!textureFile.empty())
                alphaFile = MakeAlphaMap(textureFile);
        }
        files = m_textureFiles.emplace(url, std::make_pair(textureFile, alphaFile)).first;
    }
    const auto& [textureFile, alphaFile] = files->second;
    if (textureFile.empty())
        return;
    // The alpha texture is added first because the bitmap refers to it by id. It is itself
    // switched off and serves through that reference; the nil id means the bitmap has no alpha
    // map.
    ON_UUID alphaId = ON_nil_uuid;
    if (!alphaFile.empty()) {
        ON_Texture alpha;
        alpha.m_texture_id = NewUuid();
        alpha.m_filename = ON_wString(FileNameOf(alphaFile).c_str());
        alpha.m_bOn = false;
        alpha.m_type = ON_Texture::transparency_texture;
        alpha.m_mode = ON_Texture::decal_texture;
        material.m_textures.push_back(alpha);
        alphaId = alpha.m_texture_id;
    }
    ON_Texture bitmap;
    bitmap.m_texture_id = NewUuid();
    bitmap.m_filename = ON_wString(FileNameOf(textureFile).c_str());
    bitmap.m_bOn = true;
    bitmap.m_transparency_texture_id = alphaId;
    material.m_textures.push_back(bitmap);
}

// Appends the face to the group's shared brep, which is created by the group's first face, so a
// group of meshes alone has none. A face without a usable surface is still added, with surface
// index -1. The first loop is written as the outer boundary and all later ones as inner.
int VyxRhinoExporter::ConvertVymFaceToRhino(boost::intrusive_ptr<const VymFace> face, RhinoExportCrit& crit)
{
    if (!crit.brep)
        crit.brep = std::make_unique<ON_Brep>();
    ON_Brep& brep = *crit.brep;
    const auto surface = face->GetSurface();
    std::unique_ptr<ON_NurbsSurface> nurbs =
        surface && surface->GetPrimitive() ? NurbsFormOfSurface(*surface->GetPrimitive()) : nullptr;
    const int si = nurbs ? static_cast<int>(brep.m_S.size()) : -1;
    if (nurbs)
        brep.m_S.emplace_back(std::move(nurbs));
    const int fi = static_cast<int>(brep.m_F.size());
    ON_BrepFace brepFace;
    brepFace.m_face_index = fi;
    brepFace.m_si = si;
    brep.m_F.push_back(brepFace);
    bool first = true;
    for (const auto& loop : face->GetLoops()) {
        // The face is already in the table because the loop conversion adds loop indices to it.
        // The reference stays good since converting a loop adds no faces.
        ConvertVymLoopToRhino(loop, crit, brep.m_F[static_cast<size_t>(fi)],
                              first ? ON_BrepLoop::outer : ON_BrepLoop::inner);
        first = false;
    }
    return fi;
}

// Appends the loop and one trim for each of its edge uses, in their order. A use without a
// parameter curve, or for which no brep edge can be made, is left out.
int VyxRhinoExporter::ConvertVymLoopToRhino(boost::intrusive_ptr<const VymLoop> loop, RhinoExportCrit& crit,
                                            ON_BrepFace& face, ON_BrepLoop::TYPE type)
{
    ON_Brep& brep = *crit.brep;
    const int li = static_cast<int>(brep.m_L.size());
    ON_BrepLoop brepLoop;
    brepLoop.m_loop_index = li;
    brepLoop.m_type = type;
    brepLoop.m_fi = face.m_face_index;
    brep.m_L.push_back(brepLoop);
    face.m_li.push_back(li);
    const ON_Surface* surface = ON_Brep::IsValidIndex(brep.m_S, face.m_si)
                                    ? brep.m_S[static_cast<size_t>(face.m_si)].get()
                                    : nullptr;
    for (const auto& tedge : loop->GetTEdges()) {
        const auto uv = tedge->GetUVCurve();
        if (!uv || !uv->GetPrimitive())
            continue;
        std::unique_ptr<ON_NurbsCurve> trimCurve = NurbsFormOfCurve(*uv->GetPrimitive());
        // Either call returns a brep edge whose two ends give the trim its vertices. A use without
        // an edge of its own gets one that starts and ends at a neighbour's vertex.
        const int ei = tedge->GetEdge() ? ConvertVymEdgeToRhino(tedge->GetEdge(), crit)
                                        : ConvertVymDegenTEdgeToRhino(tedge, crit);
        if (ei < 0)
            continue;
        ON_BrepTrim trim;
        trim.m_trim_index = static_cast<int>(brep.m_T.size());
        trim.m_c2i = -1;
        if (trimCurve) {
            // The domain and the iso direction are read before the curve is moved into the table,
            // since trimCurve is empty afterwards.
            trim.m_c2i = static_cast<int>(brep.m_C2.size());
            trim.m_proxy_domain = trimCurve->Domain();
            if (surface)
                trim.m_iso = IsoOfTrim(*surface, *trimCurve);
            brep.m_C2.emplace_back(std::move(trimCurve));
        }
        // The reference is taken only now because the conversion above may append to m_E.
        ON_BrepEdge& edge = brep.m_E[static_cast<size_t>(ei)];
        trim.m_bRev3d = tedge->IsReverse3D();
        // A trim's vertices follow the direction of the trim, not of the edge: on an edge from
        // vertex 4 to vertex 7, a reversed use runs from 7 to 4.
        trim.m_vi[0] = edge.m_vi[trim.m_bRev3d ? 1 : 0];
        trim.m_vi[1] = edge.m_vi[trim.m_bRev3d ? 0 : 1];
        trim.m_li = li;
        trim.m_tolerance[0] = trim.m_tolerance[1] = m_tolerance;
        if (tedge->IsDegenerate()) {
            // A singular trim names no edge; the edge at ei has served only to supply the
            // vertices.
            trim.m_ei = -1;
            trim.m_type = ON_BrepTrim::singular;
        } else {
            trim.m_ei = ei;
            edge.m_ti.push_back(trim.m_trim_index);
            // A first use makes a boundary, a second one mates the faces
            // (or closes a seam of one face).
            trim.m_type = ON_BrepTrim::boundary;
            // The list already contains this trim, which is not in m_T until the end of the pass,
            // so its own index must be skipped before the lookup. If trim 5 of one face used the
            // edge first and trim 9 of another face follows, both turn from boundary to mated. If
            // both lie on the same face, both become seam, and a later mate does not change that.
            for (int other : edge.m_ti) {
                if (other == trim.m_trim_index)
                    continue;
                ON_BrepTrim& mate = brep.m_T[static_cast<size_t>(other)];
                if (brep.m_L[static_cast<size_t>(mate.m_li)].m_fi == face.m_face_index) {
                    mate.m_type = trim.m_type = ON_BrepTrim::seam;
                } else {
                    if (mate.m_type == ON_BrepTrim::boundary)
                        mate.m_type = ON_BrepTrim::mated;
                    if (trim.m_type == ON_BrepTrim::boundary)
                        trim.m_type = ON_BrepTrim::mated;
                }
            }
        }
        brep.m_L[static_cast<size_t>(li)].m_ti.push_back(trim.m_trim_index);
        brep.m_T.push_back(trim);
    }
    return li;
}

// Gives each model edge one brep edge per group. Neighbouring faces thus receive the same index,
// which is what lets the loop conversion recognise mated trims and seams.
int VyxRhinoExporter::ConvertVymEdgeToRhino(boost::intrusive_ptr<const VymEdge> edge, RhinoExportCrit& crit)
{
    const int known = GetEdgeIndex(edge, crit);
    if (known >= 0)
        return known;
    ON_Brep& brep = *crit.brep;
    const auto curve = edge->GetCurve();
    std::unique_ptr<ON_NurbsCurve> nurbs = curve && curve->GetPrimitive() ? NurbsFormOfCurve(*curve->GetPrimitive()) : nullptr;
    const auto start = edge->GetVertex(0);
    const auto end = edge->GetVertex(1);
    // An edge lacking an end vertex is refused before anything is appended, so the brep holds no
    // partial record of it. The caller then drops the trim.
    if (!start || !end)
        return -1;
    ON_BrepEdge brepEdge;
    brepEdge.m_edge_index = static_cast<int>(brep.m_E.size());
    brepEdge.m_vi[0] = ConvertRhinoVertexToVym(start, crit);
    brepEdge.m_vi[1] = ConvertRhinoVertexToVym(end, crit);
    brepEdge.m_tolerance = m_tolerance;
    if (nurbs) {
        brepEdge.m_c3i = static_cast<int>(brep.m_C3.size());
        brepEdge.m_proxy_domain = nurbs->Domain();
        brepEdge.m_domain = nurbs->Domain();
        brep.m_C3.emplace_back(std::move(nurbs));
    } else {
        brepEdge.m_proxy_domain = brepEdge.m_domain = ON_Interval(0.0, 1.0);
    }
    // A closed edge has the same vertex at both ends, and this loop then lists the edge twice at
    // that vertex, once per end.
    for (int vi : brepEdge.m_vi)
        brep.m_V[static_cast<size_t>(vi)].m_ei.push_back(brepEdge.m_edge_index);
    brep.m_E.push_back(brepEdge);
    crit.edgeIndices.emplace(edge, brepEdge.m_edge_index);
    return brepEdge.m_edge_index;
}

// Makes an edge without a curve, collapsed to one vertex, for a use that has no model edge. The
// vertex comes from the neighbours in the loop; if neither supplies one, the result is -1.
int VyxRhinoExporter::ConvertVymDegenTEdgeToRhino(boost::intrusive_ptr<const VymTEdge> tedge, RhinoExportCrit& crit)
{
    const VymLoop* loop = tedge->GetLoop();
    if (!loop || loop->GetTEdges().size() < 2)
        return -1;
    const auto& tedges = loop->GetTEdges();
    const auto self = std::find(tedges.begin(), tedges.end(), tedge);
    if (self == tedges.end())
        return -1;
    boost::intrusive_ptr<VymVertex> vertex;
    const auto next = std::next(self);
    // The next use is tried first, at the vertex where it starts: for an edge from A to B used in
    // reverse, that is B, its vertex 1. The previous use is asked for the vertex where it ends, so
    // its indices are the opposite. The search does not wrap around, but with at least two uses
    // one neighbour always exists.
    if (next != tedges.end() && (*next)->GetEdge())
        vertex = (*next)->GetEdge()->GetVertex((*next)->IsReverse3D() ? 1 : 0);
    if (!vertex && self != tedges.begin()) {
        const auto previous = std::prev(self);
        if ((*previous)->GetEdge())
            vertex = (*previous)->GetEdge()->GetVertex((*previous)->IsReverse3D() ? 0 : 1);
    }
    if (!vertex)
        return -1;
    ON_Brep& brep = *crit.brep;
    const int vi = ConvertRhinoVertexToVym(vertex, crit);
    ON_BrepEdge edge;
    edge.m_edge_index = static_cast<int>(brep.m_E.size());
    edge.m_vi[0] = edge.m_vi[1] = vi;
    edge.m_tolerance = m_tolerance;
    edge.m_proxy_domain = edge.m_domain = ON_Interval(0.0, 1.0);
    // Both ends of the edge meet at this vertex, so it is listed twice, as for a closed edge.
    brep.m_V[static_cast<size_t>(vi)].m_ei.push_back(edge.m_edge_index);
    brep.m_V[static_cast<size_t>(vi)].m_ei.push_back(edge.m_edge_index);
    brep.m_E.push_back(edge);
    return edge.m_edge_index;
}

// Adds a brep vertex for a model vertex, or returns the one already made for it in this group.
// Vertices are matched by object, not by position, so two separate ones at the same point stay
// separate.
int VyxRhinoExporter::ConvertRhinoVertexToVym(boost::intrusive_ptr<const VymVertex> vertex, RhinoExportCrit& crit)
{
    const int known = GetVertexIndex(vertex, crit);
    if (known >= 0)
        return known;
    ON_Brep& brep = *crit.brep;
    ON_BrepVertex brepVertex;
    brepVertex.m_vertex_index = static_cast<int>(brep.m_V.size());
    // The point stays in the body's own coordinates. SetModelObject transforms the finished brep
    // as a whole, so placing the point here would apply the placement twice.
    brepVertex.point = vertex->GetPoint();
    brepVertex.m_tolerance = m_tolerance;
    brep.m_V.push_back(brepVertex);
    crit.vertexIndices.emplace(vertex, brepVertex.m_vertex_index);
    return brepVertex.m_vertex_index;
}

// A result of -1 means the edge has not been written in this group yet; it may well exist in the
// brep of another group.
int VyxRhinoExporter::GetEdgeIndex(boost::intrusive_ptr<const VymEdge> edge, RhinoExportCrit& crit) const
{
    const auto found = crit.edgeIndices.find(edge);
    return found == crit.edgeIndices.end() ? -1 : found->second;
}

int VyxRhinoExporter::GetVertexIndex(boost::intrusive_ptr<const VymVertex> vertex, RhinoExportCrit& crit) const
{
    const auto found = crit.vertexIndices.find(vertex);
    return found == crit.vertexIndices.end() ? -1 : found->second;
}

// Writes the mesh with three vertices of its own for every triangle. Normals, colours and texture
// coordinates are indexed separately from the points, so a shared point may need different values
// in each triangle.
void VyxRhinoExporter::ConvertVymMeshToRhino(boost::intrusive_ptr<const VymMesh> shape, RhinoExportCrit& crit)
{
    using Primitive = VyaMeshPrimitive;
    const boost::intrusive_ptr<const VyaMesh> mesh = shape->GetPrimitive();
    if (!mesh)
        return;
    const auto vertices = mesh->GetVertexArray();
    const auto vertexIndices = mesh->GetVertexIndexArray();
    const auto normals = mesh->GetNormalArray();
    const auto normalIndices = mesh->GetNormalIndexArray();
    const auto colors = mesh->GetColorArray();
    const auto colorIndices = mesh->GetColorIndexArray();
    const auto uvs = mesh->GetTextureUVArray();
    auto uvIndices = mesh->GetTextureUVIndexArray();
    if (!vertices || !vertexIndices)
        return;
    const bool hasNormals = normals && normalIndices;
    const bool normalsPerCorner = hasNormals && normalIndices->index() == Primitive::kPerCorner;
    const bool hasColors = colors && colorIndices;
    const bool colorsPerCorner = hasColors && colorIndices->index() == Primitive::kPerCorner;
    // Texture coordinates without an index list are taken to run parallel to the points.
    if (!uvIndices && uvs)
        uvIndices = vertexIndices;
    const bool hasUVs = uvIndices && uvs;
    const size_t triangles = hasUVs ? uvIndices->size() : vertexIndices->size();

    // Points and normals where the model shows them, before they are
    // narrowed to the record's floats.
    const auto place = [this](const ON_3dPoint& p) { return m_placement ? *m_placement * p : p; };
    // Normals use a transform of their own, since uneven scaling would tilt them away from the
    // surface if they were treated like points. It is computed once, ahead of the loop.
    const ON_Xform normalPlacement = m_placement ? NormalPlacement(*m_placement) : ON_Xform::IdentityTransformation;
    const auto placeNormal = [&](const ON_3dVector& n) {
        return m_placement ? PlaceNormal(normalPlacement, n) : n;
    };
    const bool mirrored = PlacementMirrors(m_placement);
    auto result = std::make_unique<ON_Mesh>();
    result->m_V.reserve(3 * triangles);
    result->m_F.reserve(triangles);
    for (size_t i = 0; i < triangles; ++i) {
        const auto& t = At(*vertexIndices, i);
        if (hasNormals && !normalsPerCorner) {
            const size_t n = At(std::get<Primitive::kPerTriangle>(*normalIndices), i);
            // A triangle normal index past the end gives a zero vector instead of an exception, so
            // m_FN still has one entry per face. The other lookups in this loop go through At and
            // throw.
            const ON_3dVector normal = n < normals->size() ? (*normals)[n] : ON_3dVector(0, 0, 0);
            result->m_FN.push_back(ON_3fVector(placeNormal(normal)));
        }
        for (size_t j = 0; j < 3; ++j) {
            const ON_3dPoint& p = At(*vertices, t[j]);
            result->m_V.push_back(ON_3fPoint(place(p)));
            if (normalsPerCorner)
                result->m_N.push_back(ON_3fVector(
                    placeNormal(At(*normals, At(std::get<Primitive::kPerCorner>(*normalIndices), i)[j]))));
            if (hasColors) {
                // Colours are stored per vertex, so a colour given per triangle is repeated for
                // its three corners.
                const size_t c = colorsPerCorner ? At(std::get<Primitive::kPerCorner>(*colorIndices), i)[j]
                                                 : At(std::get<Primitive::kPerTriangle>(*colorIndices), i);
                result->m_C.push_back(At(*colors, c));
            }
            if (hasUVs) {
                const ON_2dPoint& uv = At(*uvs, At(*uvIndices, i)[j]);
                result->m_T.push_back(ON_2fPoint{static_cast<float>(uv.x), static_cast<float>(uv.y)});
            }
        }
        ON_MeshFace face;
        const int base = static_cast<int>(3 * i);
        // Triangle 2 owns vertices 6, 7 and 8 and is written as 6, 7, 8, 8; the repeated last
        // index marks a triangle in opennurbs. Under a mirroring placement it becomes 6, 8, 7, 7,
        // which restores the winding that the mirror reverses.
        face.vi[0] = base;
        face.vi[1] = mirrored ? base + 2 : base + 1;
        face.vi[2] = face.vi[3] = mirrored ? base + 1 : base + 2;
        result->m_F.push_back(face);
    }
    crit.meshes.push_back(std::move(result));
}

// Moves the group's geometry into the model's object table, the brep as one object and each mesh
// as another, all with the same layer, material and colour. It must run while m_placement is still
// that of the body's instance. Only the brep is transformed here, because mesh points were placed
// when they were converted.
void VyxRhinoExporter::SetModelObject(RhinoExportCrit& crit, int layerIndex)
{
    const auto add = [&](std::unique_ptr<ON_Object> object) {
        ONX_Model_Object item;
        item.m_object = std::move(object);
        item.m_attributes.m_layer_index = layerIndex;
        item.m_attributes.m_material_index = crit.materialIndex;
        item.m_attributes.m_color = crit.color;
        // Colour and material are read from the object itself, because the body's layer is given
        // only an index, a name and an id.
        item.m_attributes.m_color_source = ON::color_from_object;
        item.m_attributes.m_material_source = ON::material_from_object;
        item.m_attributes.m_uuid = NewUuid();
        m_model->m_object_table.push_back(std::move(item));
    };
    if (crit.brep) {
        if (m_placement) {
            crit.brep->Transform(*m_placement);
            // A mirror turns every surface's normal inward.
            if (PlacementMirrors(m_placement))
                for (ON_BrepFace& face : crit.brep->m_F)
                    face.m_bRev = !face.m_bRev;
        }
        add(std::move(crit.brep));
    }
    for (auto& mesh : crit.meshes)
        add(std::move(mesh));
    crit.meshes.clear();
}

} // namespace Vy
