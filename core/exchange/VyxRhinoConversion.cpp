// The conversion of a read 3dm model (ONX_Model) into model objects.
#include "core/exchange/VyxRhinoIO.h"

#include "core/brep/VyaEdgeMerger.h"
#include "core/exchange/ExchangePaths.h"
#include "core/exchange/RhinoGeometry.h"
#include "core/model/MaterialGloss.h"
#include "core/model/VyaElementCollectVisitor.h"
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
#include "core/model/VymSurface.h"
#include "core/model/VymTEdge.h"
#include "core/model/VymUVCurve.h"
#include "core/model/VymVertex.h"
#include "mesh/VyaMesh.h"
#include "platform/opennurbs/ONX_Model.h"
#include "platform/opennurbs/ON_Brep.h"
#include "platform/opennurbs/ON_Mesh.h"
#include "platform/opennurbs/ON_NurbsCurve.h"
#include "platform/opennurbs/ON_NurbsSurface.h"
#include "platform/opennurbs/ON_PointGeometry.h"
#include "platform/opennurbs/ON_RevSurface.h"
#include "platform/opennurbs/ON_SumSurface.h"
#include "platform/opennurbs/ON_Uuid.h"
#include "platform/win32/Guid.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

namespace Vy {

namespace {

// Builds the text from list, index and detail: ("m_F", 3, ".m_si") gives "ERROR: invalid
// brep.m_F[3].m_si" and a line feed. It never returns, so the checks below may subscript right
// after a failed test has been ruled out.
[[noreturn]] void ThrowInvalidBrep(const char* list, std::size_t index, const char* what)
{
    throw std::runtime_error(std::string("ERROR: invalid brep.") + list + "[" + std::to_string(index) + "]" + what +
                             "\n");
}

} // namespace

// Refuses a B-rep whose elements refer to elements or geometry it does not
// have, before anything of it is made. The first four texts are those the
// conversion has always given; the others name the index that is wrong in
// the same way.
void CheckBrepIndices(const ON_Brep& brep)
{
    // The walk starts at the faces and goes down through loops, trims and edges, the same way the
    // conversion does. An element that no face reaches is not checked, and the conversion does not
    // touch it either.
    for (std::size_t fi = 0; fi < brep.m_F.size(); ++fi) {
        const ON_BrepFace& face = brep.m_F[fi];
        if (!ON_Brep::IsValidIndex(brep.m_S, face.m_si))
            ThrowInvalidBrep("m_F", fi, ".m_si");
        // The range test has to come first, because this line already subscripts m_S with the
        // index.
        if (!brep.m_S[static_cast<std::size_t>(face.m_si)])
            ThrowInvalidBrep("m_S", static_cast<std::size_t>(face.m_si), " is nullptr");
        for (int li : face.m_li) {
            if (!ON_Brep::IsValidIndex(brep.m_L, li))
                ThrowInvalidBrep("m_F", fi, ".m_li");
            for (int ti : brep.m_L[static_cast<std::size_t>(li)].m_ti) {
                if (!ON_Brep::IsValidIndex(brep.m_T, ti))
                    ThrowInvalidBrep("m_L", static_cast<std::size_t>(li), ".m_ti");
                const ON_BrepTrim& trim = brep.m_T[static_cast<std::size_t>(ti)];
                // A 2D curve index out of range is let through, since ConvertRhinoBrepLoopToVym
                // then just sets no UV curve. A valid index to an empty slot is refused, because
                // ConvertRhinoUVCurveToVym dereferences the curve.
                if (ON_Brep::IsValidIndex(brep.m_C2, trim.m_c2i) && !brep.m_C2[static_cast<std::size_t>(trim.m_c2i)])
                    ThrowInvalidBrep("m_C2", static_cast<std::size_t>(trim.m_c2i), " is nullptr");
                // -1 marks a trim without an edge. ConvertRhinoIsoEdgeToVym takes its end vertices
                // from the trim itself, so those are checked here. Any other index outside m_E,
                // negative ones included, is refused below.
                if (trim.m_ei == -1) {
                    for (int vi : trim.m_vi) {
                        if (!ON_Brep::IsValidIndex(brep.m_V, vi))
                            ThrowInvalidBrep("m_T", static_cast<std::size_t>(ti), ".m_vi");
                    }
                    continue;
                }
                if (!ON_Brep::IsValidIndex(brep.m_E, trim.m_ei))
                    ThrowInvalidBrep("m_T", static_cast<std::size_t>(ti), ".m_ei");
                const ON_BrepEdge& edge = brep.m_E[static_cast<std::size_t>(trim.m_ei)];
                // Only the index of the 3D curve is checked, not whether the slot is filled.
                // ConvertRhinoBrepEdgeToVym tests the curve pointer itself.
                if (!ON_Brep::IsValidIndex(brep.m_C3, edge.m_c3i))
                    ThrowInvalidBrep("m_E", static_cast<std::size_t>(trim.m_ei), ".m_c3i");
                for (int vi : edge.m_vi) {
                    if (!ON_Brep::IsValidIndex(brep.m_V, vi))
                        ThrowInvalidBrep("m_E", static_cast<std::size_t>(trim.m_ei), ".m_vi");
                }
            }
        }
    }
}

// The first bad B-rep throws out of the loop, so a normal return means that every B-rep in the
// object table passed. ConvertRhinoBrepToVym repeats the check for the one it is given.
void CheckBrepsOfModel(const ONX_Model& onxModel)
{
    for (const ONX_Model_Object& object : onxModel.m_object_table)
        if (const ON_Brep* brep = ON_Brep::Cast(object.m_object.get()))
            CheckBrepIndices(*brep);
}

namespace {

// Millimetres per unit of a unit system.
double MillimetresPerUnit(const ON_3dmUnitsAndTolerances& units)
{
    switch (units.m_unit_system) {
    case ON::microns: return 0.001;
    case ON::millimeters: return 1.0;
    case ON::centimeters: return 10.0;
    case ON::meters: return 1000.0;
    case ON::kilometers: return 1000000.0;
    case ON::microinches: return 25.4 * 1e-6;
    // A mil is a thousandth of an inch: 25.4 / 1000 = 0.0254.
    case ON::mils: return 0.0254;
    case ON::inches: return 25.4;
    case ON::feet: return 12.0 * 25.4;
    case ON::miles: return 1609344.0;
    // A stored 0.3048 gives 304.8. The product is tested as well as the stored value, because a
    // finite number can overflow when multiplied: 1e306 * 1000 is beyond the range of a double.
    case ON::custom_unit_system:
        // The file stores how many metres one custom unit is; a value that
        // cannot be a length leaves the numbers as they are.
        if (std::isfinite(units.m_custom_unit_scale) && units.m_custom_unit_scale > 0.0 &&
            std::isfinite(units.m_custom_unit_scale * 1000.0))
            return units.m_custom_unit_scale * 1000.0;
        return 1.0;
    // A unit system without a case of its own is read as millimetres, so the numbers pass through
    // unchanged.
    default: return 1.0;
    }
}

// Takes over the NURBS curve, scales it in place and hands it to a new VymCurve. A null input
// gives a null result, so callers can pass on a failed NURBS conversion without testing it first.
boost::intrusive_ptr<VymCurve> MakeCurve(VymModel& model, std::unique_ptr<ON_NurbsCurve> nurbs, double scale)
{
    if (!nurbs)
        return nullptr;
    ScaleGeometry(*nurbs, scale);
    auto curve = model.Create<VymCurve>();
    curve->SetPrimitive(std::shared_ptr<ON_Curve>(std::move(nurbs)));
    return curve;
}

// Revolution and sum surfaces store a bounding box of their own, computed for the unscaled shape.
// ConvertRhinoSurfaceToVym drops it before scaling so that a box in the file's unit does not
// outlive the change. Other kinds are left alone.
void ClearCachedBox(ON_Surface& surface)
{
    if (ON_RevSurface* rev = ON_RevSurface::Cast(&surface))
        rev->ClearBoundingBox();
    else if (ON_SumSurface* sum = ON_SumSurface::Cast(&surface))
        sum->ClearBoundingBox();
}

// The transform of a block reference, written in the file's unit, for
// geometry already brought to millimetres: the same turn and stretch, the
// move scaled (S X S^-1).
ON_Xform InMillimetres(const ON_Xform& xform, double scale)
{
    // For a file in inches (scale 25.4) a move of 2 becomes 50.8, while the upper left 3x3 block
    // stays as it is. The bottom row is divided instead, which leaves the zeros of an affine
    // transform at zero. In the corner element the two factors cancel, so it is not touched.
    ON_Xform result = xform;
    for (int i = 0; i < 3; ++i) {
        result.m_xform[i][3] *= scale;
        result.m_xform[3][i] /= scale;
    }
    return result;
}

// What the user is told of an object the conversion leaves out, by the
// kind its record gives.
std::wstring UnreadKindText(unsigned int type)
{
    // The text is also the key under which NoteUnreadObject counts, so all kinds that fall to the
    // default share one count.
    switch (type) {
    case ON::point_object: return L"点";
    case ON::pointset_object: return L"点群";
    case ON::curve_object: return L"曲線";
    case ON::surface_object: return L"サーフェス";
    case ON::brep_object: return L"ポリサーフェス";
    case ON::mesh_object: return L"メッシュ";
    case ON::annotation_object: return L"注釈";
    case ON::instance_reference: return L"ブロックの参照";
    case ON::extrusion_object: return L"押し出し";
    default: return L"その他のオブジェクト";
    }
}

// ExpandDefinition counts under these two texts itself. ConvertRhinoObjectToVym reports a
// reference as handled even when its block cannot be expanded, so the same reference is not
// counted again by NoteUnreadObject.
constexpr const wchar_t* kLinkedBlockText = L"別ファイルにあるブロックの参照";
constexpr const wchar_t* kMissingBlockText = L"定義のないブロックの参照";

// The key is the raw bytes of the id, meant for map lookup and not for display. The length is
// passed explicitly because an id may contain zero bytes, which would otherwise end the string
// early.
std::string UuidKey(const ON_UUID& id)
{
    return std::string(reinterpret_cast<const char*>(&id), sizeof(id));
}

// Readable form of the id for the extra information. If the conversion fails the result is empty,
// whatever was written to the text before.
std::wstring UuidText(const ON_UUID& id)
{
    std::wstring text;
    if (UuidToStringW(&id, &text) != RPC_S_OK)
        text.clear();
    return text;
}

} // namespace

// Has to run before any geometry is converted: points, curves, surfaces, meshes and block
// placements all use m_unitScale.
void VyxRhinoIO::SetupUnitScale()
{
    m_unitScale = MillimetresPerUnit(m_onxModel->m_settings.m_ModelUnitsAndTolerances);
}

// Works in three passes: index the objects by id, convert the members of block definitions, then
// convert the objects that stand in the model. The order matters because a block reference met in
// the last pass copies what the second pass stored in m_definitionObjects and finds it through
// m_objectIndices.
void VyxRhinoIO::ConvertRhinoToVym()
{
    m_unreadObjects.clear();
    m_objectIndices.clear();
    for (std::size_t i = 0; i < m_onxModel->m_object_table.size(); ++i) {
        const ON_UUID& id = m_onxModel->m_object_table[i].m_attributes.m_uuid;
        // When two objects carry the same id, emplace keeps the first, so block members resolve to
        // the earlier one.
        if (!ON_UuidIsNil(id)) // the nil id names no object
            m_objectIndices.emplace(UuidKey(id), static_cast<int>(i));
    }
    SetupUnitScale();
    boost::intrusive_ptr<VymInstance> root = m_model->GetRootInstance();
    boost::intrusive_ptr<VymAssembly> top = root ? root->GetChildAssembly() : nullptr;
    if (!top)
        throw std::runtime_error("cannot find top asm. invalid model structure.");
    // Definition objects are made under an assembly that never joins the tree.
    boost::intrusive_ptr<VymAssembly> scratch = m_model->Create<VymAssembly>();

    auto& objects = m_onxModel->m_object_table;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        const ONX_Model_Object& object = objects[i];
        if (!object.m_attributes.IsInstanceDefinitionObject())
            continue;
        // The current material has to be set before each conversion, since faces and meshes take
        // m_curMaterial as it stands at that moment.
        SetupCurMaterial(object.m_attributes);
        // The subscript creates the entry even when the conversion fails. ExpandDefinition then
        // finds an empty list and adds nothing for that member.
        if (!ConvertRhinoObjectToVym(object.m_object.get(), scratch, object.m_attributes, true,
                                     m_definitionObjects[static_cast<int>(i)]))
            NoteUnreadObject(object);
    }

    // Counts instances per layer name to keep the names apart: three instances on layer "Wall"
    // become "Wall", "Wall (2)" and "Wall (3)". Layers that share a name share the count.
    std::map<std::wstring, long long> layerUses;
    const auto& layers = m_onxModel->m_layer_table;
    for (const ONX_Model_Object& object : objects) {
        const ON_3dmObjectAttributes& attributes = object.m_attributes;
        // Members of a block definition do not stand in the model by themselves; they appear only
        // through a reference to the block.
        if (attributes.IsInstanceDefinitionObject())
            continue;
        SetupCurMaterial(attributes);
        std::vector<boost::intrusive_ptr<VymInstance>> made;
        if (!ConvertRhinoObjectToVym(object.m_object.get(), top, attributes, false, made))
            NoteUnreadObject(object);
        // An object whose layer index names no layer counts as on a visible
        // layer without name.
        const ON_Layer* layer = ON_Brep::IsValidIndex(layers, attributes.m_layer_index)
                                    ? &layers[static_cast<std::size_t>(attributes.m_layer_index)]
                                    : nullptr;
        // One block reference can yield many instances. All of them take visibility, layer name,
        // object name and id from the reference, not from the block member they were copied from.
        for (const auto& instance : made) {
            instance->SetVisible(attributes.IsVisible() && (!layer || layer->IsVisible()));
            std::wstring name = layer ? std::wstring(layer->LayerName().Array()) : std::wstring();
            const long long uses = ++layerUses[name];
            if (uses > 1)
                name += L" (" + std::to_wstring(uses) + L")";
            instance->SetName(name);
            if (boost::intrusive_ptr<VymBody> body = instance->GetChildBody()) {
                body->SetName(attributes.m_name.Array());
                // Extra information is collected only when the caller supplied a map. Its key is
                // the plain address of the body, which does not keep the body alive.
                if (m_extraInfos) {
                    ExtraInfo info;
                    info.m_layerName = layer ? layer->LayerName().Array() : L"";
                    info.m_objectName = attributes.m_name.Array();
                    info.m_objectId = UuidText(attributes.m_uuid);
                    info.m_objectUrl = attributes.m_url.Array();
                    (*m_extraInfos)[body.get()] = info;
                }
            }
        }
    }
}

// The result tells whether the object was handled, not whether it produced an instance. False
// makes the caller count the object as unread. A reference inside a definition returns true
// although nothing is appended to instances.
bool VyxRhinoIO::ConvertRhinoObjectToVym(const ON_Object* object, boost::intrusive_ptr<VymAssembly> assembly,
                                         const ON_3dmObjectAttributes& attributes, bool inDefinition,
                                         std::vector<boost::intrusive_ptr<VymInstance>>& instances)
{
    if (!object)
        return false;
    switch (static_cast<unsigned int>(object->ObjectType())) {
    case ON::point_object:
        if (const ON_Point* point = ON_Point::Cast(object)) {
            instances.push_back(ConvertRhinoPointToVym(*point, assembly));
            return true;
        }
        return false;
    case ON::curve_object: {
        const ON_Curve* curve = ON_Curve::Cast(object);
        // With curve import switched off the curve counts as unread, so it still shows up in
        // m_unreadObjects.
        if (!m_bImportCurves || !curve)
            return false;
        auto edge = m_model->Create<VymEdge>();
        edge->SetCurve(ConvertRhinoCurveToVym(curve));
        edge->SetColor(attributes.m_color);
        auto body = m_model->Create<VymBody>();
        body->AddShape(edge);
        instances.push_back(AddBodyInstance(body, assembly));
        return true;
    }
    case ON::brep_object:
        if (const ON_Brep* brep = ON_Brep::Cast(object)) {
            if (auto instance = ConvertRhinoBrepToVym(*brep, assembly))
                instances.push_back(instance);
            return true;
        }
        return false;
    case ON::mesh_object:
        if (const ON_Mesh* mesh = ON_Mesh::Cast(object)) {
            instances.push_back(ConvertRhinoMeshToVym(*mesh, assembly));
            return true;
        }
        return false;
    case ON::instance_reference:
        if (!ON_InstanceRef::Cast(object))
            return false;
        // While definitions are being converted, the block referred to may not have been converted
        // yet. Such a reference is left to ExpandDefinition, which follows it when an outer
        // reference is expanded.
        if (!inDefinition)
            ExpandInstanceReference(object, assembly, instances);
        return true;
    default:
        return false;
    }
}

void VyxRhinoIO::NoteUnreadObject(const ONX_Model_Object& object)
{
    // Without a geometry object there is no type to ask for, so the type noted in the file record
    // decides the text.
    ++m_unreadObjects[UnreadKindText(object.m_object ? static_cast<unsigned int>(object.m_object->ObjectType())
                                                     : object.m_record_type)];
}

void VyxRhinoIO::ExpandInstanceReference(const ON_Object* object, boost::intrusive_ptr<VymAssembly> assembly,
                                         std::vector<boost::intrusive_ptr<VymInstance>>& instances)
{
    // Holds the chain of definitions being expanded at the moment, outermost first. It starts
    // empty for each reference that stands in the model.
    std::vector<const ON_InstanceDefinition*> open;
    ExpandDefinition(*ON_InstanceRef::Cast(object), ON_Xform::IdentityTransformation, assembly, instances, open);
}

// Static and embedded blocks keep their objects in the file and are read
// alike; a linked block's objects are in another file. References inside a
// block are followed with both placements; a block met again inside itself
// adds nothing more.
void VyxRhinoIO::ExpandDefinition(const ON_InstanceRef& reference, const ON_Xform& placement,
                                  boost::intrusive_ptr<VymAssembly> assembly,
                                  std::vector<boost::intrusive_ptr<VymInstance>>& instances,
                                  std::vector<const ON_InstanceDefinition*>& open)
{
    const ON_InstanceDefinition* definition = m_onxModel->InstanceDefinition(reference.m_instance_definition_uuid);
    if (!definition) {
        ++m_unreadObjects[kMissingBlockText];
        return;
    }
    if (definition->m_idef_update_type == ON_InstanceDefinition::linked_def) {
        ++m_unreadObjects[kLinkedBlockText];
        return;
    }
    // Only the open chain is searched, not everything expanded so far. Block A holding B twice
    // expands B both times, whereas A holding B holding A stops at the inner A, which would
    // otherwise recurse without end.
    if (std::find(open.begin(), open.end(), definition) != open.end())
        return;
    open.push_back(definition);
    // The reference's own transform acts first and the placement of the enclosing blocks after it.
    // The product stays in the file's unit because nested references multiply onto it; only move,
    // applied to converted geometry, is in millimetres.
    const ON_Xform xform = placement * reference.m_xform;
    const ON_Xform move = InMillimetres(xform, m_unitScale);
    for (const ON_UUID& id : definition->m_object_uuid) {
        const auto index = m_objectIndices.find(UuidKey(id));
        // A member id that names no object in the table is passed over without being counted.
        if (index == m_objectIndices.end())
            continue;
        const ONX_Model_Object& member = m_onxModel->m_object_table[static_cast<std::size_t>(index->second)];
        if (const ON_InstanceRef* nested = ON_InstanceRef::Cast(member.m_object.get())) {
            // A nested reference is followed only if it is itself marked as part of a definition.
            // It has no converted instances to copy, so it skips the code below in either case.
            if (member.m_attributes.IsInstanceDefinitionObject())
                ExpandDefinition(*nested, xform, assembly, instances, open);
            continue;
        }
        const auto found = m_definitionObjects.find(index->second);
        if (found == m_definitionObjects.end())
            continue;
        for (const auto& instance : found->second) {
            // Each reference works on a duplicate, because the stored instances are the source for
            // every later reference to the same block. The placement goes into the geometry of the
            // copied bodies and is not set on the instance.
            auto copy = boost::static_pointer_cast<VymInstance>(instance->Duplicate(nullptr));
            VyaElementCollectVisitor<VymBody> bodies;
            copy->Traverse(bodies);
            for (const auto& body : bodies.GetElements())
                body->Transform(move);
            assembly->AddChildInstance(copy, false);
            instances.push_back(copy);
        }
    }
    // Takes the definition off the chain again, so that a sibling reference to the same block can
    // expand it. The early returns above all come before the push, which keeps the two paired.
    open.pop_back();
}

// Makes a fresh VymMaterial for each object instead of changing the last one, because faces and
// meshes converted earlier still point to theirs.
void VyxRhinoIO::SetupCurMaterial(const ON_3dmObjectAttributes& attributes)
{
    m_curMaterial = m_model->Create<VymMaterial>();
    ON_Material material;
    const auto& layers = m_onxModel->m_layer_table;
    const bool fromLayer = attributes.MaterialSource() == ON::material_from_layer &&
                           ON_Brep::IsValidIndex(layers, attributes.m_layer_index);
    const ON_Layer* layer = fromLayer ? &layers[static_cast<std::size_t>(attributes.m_layer_index)] : nullptr;
    // A material taken from a layer that names no valid render material becomes a default material
    // with the layer's colour as diffuse colour. In all other cases, an invalid layer index
    // included, the model is asked for the render material.
    if (layer && !ON_Brep::IsValidIndex(m_onxModel->m_material_table, layer->RenderMaterialIndex())) {
        material.Default();
        material.m_material_index = -1;
        const ON_Color color = layer->Color();
        material.m_diffuse.SetRGB(color.Red(), color.Green(), color.Blue());
    } else {
        m_onxModel->GetRenderMaterial(attributes, material);
    }
    for (ON_Color* color : {&material.m_diffuse, &material.m_ambient, &material.m_specular, &material.m_emission,
                            &material.m_reflection})
        color->SetAlpha(255);
    // Rhino's shine grows with the gloss.
    if (ON_Material::MaxShine() != 0.0)
        material.SetShine(ShineOfGloss(material.Shine() / ON_Material::MaxShine()));
    *m_curMaterial->GetModifiablePrimitive(0) = material;
}

// Prefers the first bitmap texture and otherwise takes the first of whatever kind: for a bump
// texture followed by a bitmap the second is chosen. The pointer leads into the texture array of
// m_curMaterial, so it must not be used after that array is cleared. Null means there are no
// textures.
const ON_Texture* VyxRhinoIO::ChooseTexture() const
{
    const auto& textures = m_curMaterial->GetPrimitive(0)->m_textures;
    for (const ON_Texture& texture : textures) {
        if (texture.m_type == ON_Texture::bitmap_texture)
            return &texture;
    }
    return textures.empty() ? nullptr : &textures.front();
}

boost::intrusive_ptr<VymTexture> VyxRhinoIO::ConvertRhinoTextureToVym(const ON_Texture& texture)
{
    auto result = m_model->Create<VymFileTexture>();
    std::wstring path = texture.m_filename.Array();
    // A relative path is joined to the folder of the imported file. Without m_path it is kept as
    // the file gave it.
    if (IsRelativeScenePath(path) && m_path)
        path = CombineWithFileFolder(m_path, path);
    result->SetTextureFilePath(path);
    return result;
}

// Common last step of the point, curve, B-rep and mesh conversions: wraps the body in an instance
// and hangs it under the given assembly, which is the scratch one for definition objects.
boost::intrusive_ptr<VymInstance> VyxRhinoIO::AddBodyInstance(boost::intrusive_ptr<VymBody> body,
                                                              boost::intrusive_ptr<VymAssembly> assembly)
{
    auto instance = m_model->Create<VymInstance>();
    instance->SetChildBody(std::move(body));
    assembly->AddChildInstance(instance, false);
    return instance;
}

boost::intrusive_ptr<VymInstance> VyxRhinoIO::ConvertRhinoPointToVym(const ON_Point& point,
                                                                     boost::intrusive_ptr<VymAssembly> assembly)
{
    auto body = m_model->Create<VymBody>();
    auto vertex = m_model->Create<VymVertex>();
    vertex->SetPoint(point.point * m_unitScale);
    body->AddShape(vertex);
    return AddBodyInstance(body, assembly);
}

boost::intrusive_ptr<VymInstance> VyxRhinoIO::ConvertRhinoBrepToVym(const ON_Brep& brep,
                                                                    boost::intrusive_ptr<VymAssembly> assembly)
{
    // Must come before anything is subscripted, since the face, loop, edge and vertex conversions
    // below use the indices without testing them again.
    CheckBrepIndices(brep);
    // The two caches are indexed by the vertex and edge numbers of this B-rep. They have to be
    // emptied and resized for each one, or an edge would pick up vertices of the previous B-rep.
    m_vertices.assign(brep.m_V.size(), nullptr);
    m_edges.assign(brep.m_E.size(), nullptr);
    auto body = m_model->Create<VymBody>();
    for (const ON_BrepFace& face : brep.m_F)
        body->AddShape(ConvertRhinoBrepFaceToVym(brep, face));
    // Merging needs the whole body, so it runs only after the last face has been added.
    VyaEdgeMerger merger(m_tolerance, 8.0);
    merger.Execute(body);
    return AddBodyInstance(body, assembly);
}

boost::intrusive_ptr<VymFace> VyxRhinoIO::ConvertRhinoBrepFaceToVym(const ON_Brep& brep, const ON_BrepFace& face)
{
    auto result = m_model->Create<VymFace>();
    result->SetColor(m_curColor);
    auto surface = ConvertRhinoSurfaceToVym(brep.m_S[static_cast<std::size_t>(face.m_si)].get());
    result->SetSurface(surface);
    surface->SetMaterial(m_curMaterial);
    if (const ON_Texture* texture = ChooseTexture())
        surface->SetTexture(ConvertRhinoTextureToVym(*texture));
    for (int li : face.m_li)
        result->AddLoop(ConvertRhinoBrepLoopToVym(brep, brep.m_L[static_cast<std::size_t>(li)]));
    // The reversal comes last, when the surface and all loops are in place.
    if (face.m_bRev)
        result->Reverse();
    return result;
}

boost::intrusive_ptr<VymSurface> VyxRhinoIO::ConvertRhinoSurfaceToVym(const ON_Surface* surface)
{
    auto result = m_model->Create<VymSurface>();
    result->SetColor(m_curColor);
    std::shared_ptr<ON_Surface> primitive;
    // Uses the NURBS form when there is one and otherwise a duplicate of the surface. Either way
    // the result is a separate object, so clearing the box and scaling do not change the model
    // that was read.
    if (std::unique_ptr<ON_NurbsSurface> nurbs = NurbsFormOfSurface(*surface))
        primitive = std::move(nurbs);
    else
        primitive.reset(surface->DuplicateSurface());
    ClearCachedBox(*primitive);
    ScaleGeometry(*primitive, m_unitScale);
    result->SetPrimitive(primitive);
    return result;
}

boost::intrusive_ptr<VymLoop> VyxRhinoIO::ConvertRhinoBrepLoopToVym(const ON_Brep& brep, const ON_BrepLoop& loop)
{
    auto result = m_model->Create<VymLoop>();
    for (int ti : loop.m_ti) {
        const ON_BrepTrim& trim = brep.m_T[static_cast<std::size_t>(ti)];
        auto tedge = m_model->Create<VymTEdge>();
        // A trim without a valid 2D curve still becomes a trimmed edge, just without a UV curve,
        // so the loop keeps one entry per trim in the file's order.
        if (ON_Brep::IsValidIndex(brep.m_C2, trim.m_c2i))
            tedge->SetUVCurve(ConvertRhinoUVCurveToVym(brep.m_C2[static_cast<std::size_t>(trim.m_c2i)].get()));
        result->AddTEdge(tedge);
        tedge->SetReverse3D(trim.m_bRev3d);
        boost::intrusive_ptr<VymEdge> edge =
            trim.m_ei == -1 ? ConvertRhinoIsoEdgeToVym(brep, trim) : ConvertRhinoBrepEdgeToVym(brep, trim.m_ei);
        // Null comes back when the edge is too short or the boundary side has no usable curve. The
        // trimmed edge then stays in the loop and is marked degenerate.
        if (edge)
            tedge->SetEdge(edge);
        else
            tedge->SetDegenerate(true);
    }
    return result;
}

boost::intrusive_ptr<VymUVCurve> VyxRhinoIO::ConvertRhinoUVCurveToVym(const ON_Curve* curve)
{
    auto result = m_model->Create<VymUVCurve>();
    // The copy is not scaled: its coordinates are parameters of the surface, not lengths.
    result->SetPrimitive(std::shared_ptr<ON_Curve>(curve->DuplicateCurve()));
    return result;
}

boost::intrusive_ptr<VymEdge> VyxRhinoIO::ConvertRhinoBrepEdgeToVym(const ON_Brep& brep, int edgeIndex)
{
    const std::size_t index = static_cast<std::size_t>(edgeIndex);
    // Trims of neighbouring faces name the same edge index and must receive the same VymEdge, as
    // this is what joins the faces.
    if (m_edges[index])
        return m_edges[index];
    const ON_BrepEdge& edge = brep.m_E[index];
    const ON_Curve* real = brep.EdgeCurveOf(edge);
    // An edge may use only part of its curve, so the proxy domain is measured when it is valid.
    // The test runs before scaling, so 1e-6 is in the file's unit. A short edge is not cached;
    // each trim that uses it tests again and also gets null.
    if (real && IsShortCurve(*real, edge.m_proxy_domain.IsValid() ? edge.m_proxy_domain : real->Domain(), 1e-6))
        return nullptr;
    auto result = m_model->Create<VymEdge>();
    result->SetColor(m_curColor);
    boost::intrusive_ptr<VymCurve> curve = real ? MakeCurve(*m_model, NurbsFormOfEdge(edge, *real), m_unitScale) : nullptr;
    auto start = ConvertRhinoBrepVertexToVym(brep, edge.m_vi[0]);
    auto end = ConvertRhinoBrepVertexToVym(brep, edge.m_vi[1]);
    // Pulls the ends of the curve onto the vertices, so that edges meeting at a vertex end in
    // exactly the same point. Curve and vertices must both be in millimetres here. An edge without
    // a curve still gets its two vertices.
    if (curve) {
        std::shared_ptr<ON_Curve> primitive = curve->GetModifiablePrimitive();
        SetCurveStartPoint(*primitive, start->GetPoint());
        SetCurveEndPoint(*primitive, end->GetPoint());
        result->SetCurve(curve);
    }
    result->SetVertex(0, start);
    result->SetVertex(1, end);
    m_edges[index] = result;
    return result;
}

boost::intrusive_ptr<VymEdge> VyxRhinoIO::ConvertRhinoIsoEdgeToVym(const ON_Brep& brep, const ON_BrepTrim& trim)
{
    const ON_Surface* surface = brep.SurfaceOf(trim);
    if (!surface)
        return nullptr;
    const ON_Interval u = surface->Domain(0);
    const ON_Interval v = surface->Domain(1);
    int side, dir;
    double c;
    // Translates the side into a side number, the running direction and the fixed parameter. With
    // u from 0 to 4 and v from 0 to 2, N_iso gives side 2, direction 0 and c = 2: the curve runs
    // along u at v = 2. A trim that is not on one of the four sides gets no edge.
    switch (trim.m_iso) {
    case ON_BrepTrim::S_iso: side = 0, dir = 0, c = v[0]; break;
    case ON_BrepTrim::E_iso: side = 1, dir = 1, c = u[1]; break;
    case ON_BrepTrim::N_iso: side = 2, dir = 0, c = v[1]; break;
    case ON_BrepTrim::W_iso: side = 3, dir = 1, c = u[0]; break;
    default: return nullptr;
    }
    // A side that collapses to a point, such as the pole of a sphere, has no curve to extract.
    if (IsSingularSide(*surface, side))
        return nullptr;
    std::unique_ptr<ON_Curve> iso = BoundaryIsoCurve(*surface, dir, c);
    if (!iso || IsShortCurve(*iso, 1e-12))
        return nullptr;
    ScaleGeometry(*iso, m_unitScale);
    auto curve = m_model->Create<VymCurve>();
    curve->SetPrimitive(std::shared_ptr<ON_Curve>(std::move(iso)));
    // The edge is made anew for each trim and not entered in m_edges, as the trim has no edge
    // index. Its vertices do come from the shared cache, so it meets the neighbouring edges.
    auto result = m_model->Create<VymEdge>();
    result->SetCurve(curve);
    result->SetVertex(0, ConvertRhinoBrepVertexToVym(brep, trim.m_vi[0]));
    result->SetVertex(1, ConvertRhinoBrepVertexToVym(brep, trim.m_vi[1]));
    return result;
}

boost::intrusive_ptr<VymVertex> VyxRhinoIO::ConvertRhinoBrepVertexToVym(const ON_Brep& brep, int vertexIndex)
{
    const std::size_t index = static_cast<std::size_t>(vertexIndex);
    // A vertex is made when first asked for and reused afterwards, so all edges ending there share
    // one VymVertex.
    if (!m_vertices[index]) {
        auto vertex = m_model->Create<VymVertex>();
        const ON_3dPoint& p = brep.m_V[index].point;
        vertex->SetPoint(ON_3dPoint(p.x * m_unitScale, p.y * m_unitScale, p.z * m_unitScale));
        m_vertices[index] = vertex;
    }
    return m_vertices[index];
}

boost::intrusive_ptr<VymCurve> VyxRhinoIO::ConvertRhinoCurveToVym(const ON_Curve* curve)
{
    return curve ? MakeCurve(*m_model, NurbsFormOfCurve(*curve), m_unitScale) : nullptr;
}

boost::intrusive_ptr<VymInstance> VyxRhinoIO::ConvertRhinoMeshToVym(const ON_Mesh& mesh,
                                                                    boost::intrusive_ptr<VymAssembly> assembly)
{
    auto shape = m_model->Create<VymMesh>();
    shape->SetPrimitive(ConvertRhinoMeshToVyaMesh(mesh));
    shape->SetMaterial(m_curMaterial);
    if (const ON_Texture* texture = ChooseTexture()) {
        shape->SetTexture(ConvertRhinoTextureToVym(*texture));
        // The shape now carries the texture itself, so the material it shares is left without any.
        // This has to follow the conversion above, because the chosen texture lives in the array
        // being cleared.
        m_curMaterial->GetModifiablePrimitive(0)->m_textures.clear();
    }
    auto body = m_model->Create<VymBody>();
    body->AddShape(shape);
    return AddBodyInstance(body, assembly);
}

boost::intrusive_ptr<VyaMesh> VyxRhinoIO::ConvertRhinoMeshToVyaMesh(const ON_Mesh& mesh)
{
    using Primitive = VyaMeshPrimitive;
    boost::intrusive_ptr<VyaMesh> result(new VyaMesh());
    const int vertexCount = mesh.VertexCount();

    auto vertices = std::make_shared<Primitive::VertexArray>();
    vertices->reserve(mesh.m_V.size());
    // All vertices are kept, even those no face uses, so that the indices in the faces stay valid.
    for (const ON_3fPoint& p : mesh.m_V)
        vertices->emplace_back(p.x * m_unitScale, p.y * m_unitScale, p.z * m_unitScale);
    result->SetVertexArray(vertices);

    // Faces that name a missing vertex, or are neither triangle nor quad,
    // are left out; the rest keep the index of the face they came from.
    auto triangles = std::make_shared<Primitive::TriangleIndexArray>();
    std::vector<std::size_t> sourceFace;
    triangles->reserve(mesh.m_F.size() * 2);
    sourceFace.reserve(mesh.m_F.size() * 2);
    for (std::size_t f = 0; f < mesh.m_F.size(); ++f) {
        const ON_MeshFace& face = mesh.m_F[f];
        if (!face.IsValid(vertexCount))
            continue;
        const auto at = [&face](int corner) { return static_cast<std::size_t>(face.vi[corner]); };
        triangles->emplace_back(at(0), at(1), at(2));
        sourceFace.push_back(f);
        // A quad is cut along the diagonal from corner 0 to corner 2, and both halves keep its
        // winding. For quad face 0 followed by triangle face 1, sourceFace becomes 0, 0, 1.
        if (face.IsQuad()) {
            triangles->emplace_back(at(0), at(2), at(3));
            sourceFace.push_back(f);
        }
    }
    result->SetVertexIndexArray(triangles);

    if (mesh.HasVertexNormals()) {
        // Vertex normals run parallel to the vertices, so the corner indices of the triangles
        // serve as normal indices too. Normals are directions and are not scaled.
        result->SetNormalIndexArray(std::make_shared<Primitive::IndexArray>(
            std::in_place_index<Primitive::kPerCorner>, *triangles));
        auto normals = std::make_shared<Primitive::NormalArray>();
        normals->reserve(mesh.m_N.size());
        for (const ON_3fVector& n : mesh.m_N)
            normals->emplace_back(n.x, n.y, n.z);
        result->SetNormalArray(normals);
    } else if (mesh.HasFaceNormals()) {
        // Each triangle looks up the normal of the face it was cut from. All face normals are
        // copied, those of left-out faces included, because sourceFace holds original face
        // numbers.
        result->SetNormalIndexArray(
            std::make_shared<Primitive::IndexArray>(std::in_place_index<Primitive::kPerTriangle>, sourceFace));
        auto normals = std::make_shared<Primitive::NormalArray>();
        normals->reserve(mesh.m_FN.size());
        for (const ON_3fVector& n : mesh.m_FN)
            normals->emplace_back(n.x, n.y, n.z);
        result->SetNormalArray(normals);
    } else {
        result->CreateNormalPerTriangle();
    }

    if (mesh.HasVertexColors()) {
        result->SetColorIndexArray(std::make_shared<Primitive::IndexArray>(
            std::in_place_index<Primitive::kPerCorner>, *triangles));
        result->SetColorArray(std::make_shared<Primitive::ColorArray>(mesh.m_C));
    }

    if (mesh.HasTextureCoordinates()) {
        // Texture coordinates are also stored per vertex, so the same index array is shared with
        // the vertices instead of being copied.
        result->SetTextureUVIndexArray(triangles);
        auto uv = std::make_shared<Primitive::UVArray>();
        uv->reserve(mesh.m_T.size());
        for (const ON_2fPoint& t : mesh.m_T)
            uv->emplace_back(t.x, t.y);
        result->SetTextureUVArray(uv);
    }

    // Runs last, when positions, normals, colours and texture coordinates are all set.
    result->MergeSameData();
    return result;
}

} // namespace Vy
