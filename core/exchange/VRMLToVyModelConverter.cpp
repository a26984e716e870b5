/*
 * Turns a parsed VRML node tree into model instances, bodies and shapes in two passes. The scene's
 * expanded size is checked first; then a recursive walk makes an instance for each grouping node,
 * hangs it under its parent and attaches the shapes, with transforms still on the instances. A
 * second recursion multiplies those transforms and the unit factor into the geometry and clears
 * them. The target model and the progress counters are members that are set up only for the length
 * of one conversion, so node creation works only inside it.
 */
#include "core/exchange/VRMLToVyModelConverter.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <set>
#include <stdexcept>

#include "core/exchange/VRMLGeometryConversion.h"
#include "core/exchange/VRMLImporter.h"
#include "core/geometry/TransformBuilders.h"
#include "core/model/VymAssembly.h"
#include "core/model/VymBody.h"
#include "core/model/VymInstance.h"
#include "core/model/VymModel.h"
#include "core/model/VymMesh.h"
#include "core/model/VymShape.h"
#include "mesh/VyaMesh.h"

namespace Vy {
namespace VRMLImporterNS {

VRMLToVyModelConverter::VRMLToVyModelConverter() = default;

VRMLToVyModelConverter::VRMLToVyModelConverter(const VRMLToVyModelConverter& other) = default;

VRMLToVyModelConverter& VRMLToVyModelConverter::operator=(const VRMLToVyModelConverter& other) = default;

VRMLToVyModelConverter::~VRMLToVyModelConverter() = default;

uint64_t VRMLToVyModelConverter::CheckExpansion(const VRMLImporter* importer)
{
    uint64_t total = 0;
    for (const NodePtr& node : importer->GetRootNode())
    {
        // A null root still counts as 1, so the total does not depend on a weight look-up for a
        // node that is not there.
        const uint64_t weight = node ? importer->GetExpandedWeight(node.get()) : 1;
        // The sum stops at the largest value and does not wrap. With 3 left to the maximum, a
        // weight of 5 gives the maximum; wrapped, it would become 1 and pass the bound below.
        total = total > std::numeric_limits<uint64_t>::max() - weight ? std::numeric_limits<uint64_t>::max()
                                                                        : total + weight;
    }
    if (total > ExpansionBound(*importer))
        throw std::runtime_error("VRML scene is too large to expand");
    return total;
}

boost::intrusive_ptr<VymInstance> VRMLToVyModelConverter::Convert(const VRMLImporter* importer,
                                                                  boost::intrusive_ptr<VymModel> model)
{
    const uint64_t total = CheckExpansion(importer);

    // Drops the model reference however the function is left, by return or by exception, so the
    // converter does not keep the model alive afterwards.
    struct ClearModel
    {
        VRMLToVyModelConverter& converter;
        ~ClearModel() { converter.m_pModel.reset(); }
    } clear{*this};
    m_pModel = model;
    m_nDone = 0;
    m_nTotal = total;

    boost::intrusive_ptr<VymInstance> top = model->Create<VymInstance>();
    // Bodies of prototypes are definitions, not visible scene content. They are skipped here
    // although CheckExpansion counted them, so progress may end below the total.
    for (const NodePtr& node : importer->GetRootNode())
        if (!importer->IsPrototypeBody(node.get()))
            ConvertNode(importer, node, top);

    const boost::intrusive_ptr<VymInstance> root = model->GetRootInstance();
    const boost::intrusive_ptr<VymAssembly> assembly = root ? root->GetChildAssembly() : nullptr;
    if (assembly)
        assembly->AddChildInstance(top, false);
    // Only the first three diagonal elements change; the fourth stays 1, so this is a plain scale.
    // With a unit of 25.4 the point (1, 2, 0) becomes (25.4, 50.8, 0).
    ON_Xform scale(1.0);
    scale.m_xform[0][0] = scale.m_xform[1][1] = scale.m_xform[2][2] = m_dUnit;
    ApplyTransforms(top, scale);
    return top;
}

void VRMLToVyModelConverter::Advance(uint64_t weight)
{
    // Saturates like the sum in CheckExpansion, so the progress never runs backwards.
    m_nDone = m_nDone > std::numeric_limits<uint64_t>::max() - weight ? std::numeric_limits<uint64_t>::max()
                                                                        : m_nDone + weight;
    // The reported amount is held to the total, so an observer never sees more than 100 percent.
    if (m_pObserver && !m_pObserver->OnProgress(std::make_pair(std::min(m_nDone, m_nTotal), m_nTotal)))
        throw cancel_exception();
}

namespace {

// A mesh under a transform that flattens it (a scale of 0), which its
// normals cannot follow for want of an inverse: its points go where the
// transform puts them and its normals are made anew, one per triangle.
void FlattenMesh(VymShape& shape, const ON_Xform& xform)
{
    // Shapes of another kind, and meshes without vertices, are left as they are.
    auto* mesh = dynamic_cast<VymMesh*>(&shape);
    if (!mesh || !mesh->GetPrimitive() || !mesh->GetPrimitive()->GetVertexArray())
        return;
    // One infinite or undefined element would spoil the points it touches, so the mesh is left
    // unchanged before anything is written.
    for (const auto& row : xform.m_xform)
        for (const double c : row)
            if (!std::isfinite(c))
                return;
    const boost::intrusive_ptr<VyaMesh> primitive = mesh->GetModifiablePrimitive();
    // The points are changed in a copy that then replaces the array, so another holder of the old
    // array does not see them move.
    auto vertices = std::make_shared<VyaMeshPrimitive::VertexArray>(*primitive->GetVertexArray());
    for (ON_3dPoint& p : *vertices)
        p.Transform(xform);
    primitive->SetVertexArray(vertices);
    // Has to follow the new vertices, since the normals are computed from the triangles'
    // positions.
    primitive->CreateNormalPerTriangle();
}

// The one element of a node list that a viewer shows of a Switch (its chosen
// choice; none when the choice is out of range) or an LOD (its first, most
// detailed level); nothing for every other list, whose elements are all shown.
// SIZE_MAX stands for "no element".
std::optional<size_t> ShownChild(const Node& node, const std::wstring& field)
{
    // The other MFNode fields of an LOD, such as addChildren, get SIZE_MAX so that nothing in them
    // is converted.
    if (node.typeName == L"LOD")
        return field == L"level" ? std::optional<size_t>(0) : std::optional<size_t>(SIZE_MAX);
    if (node.typeName != L"Switch")
        return std::nullopt;
    // SIZE_MAX shows no element, whereas the nullopt above shows all of them; mixing the two up
    // would bring in hidden nodes.
    if (field != L"choice")
        return SIZE_MAX;
    const auto found = node.fields.find(L"whichChoice");
    // The pointer form of any_cast gives null for a value of another type and does not throw, so a
    // wrongly typed choice shows nothing.
    const int* choice = found == node.fields.end() ? nullptr : boost::any_cast<int>(&found->second);
    // The sign is tested before the conversion to size_t. A choice of 5 among 3 children passes
    // through and simply matches no index in ConvertNode.
    return choice && *choice >= 0 ? static_cast<size_t>(*choice) : SIZE_MAX;
}

} // namespace

void VRMLToVyModelConverter::ConvertNode(const VRMLImporter* importer, NodePtr node,
                                         boost::intrusive_ptr<VymInstance> parent)
{
    if (!node)
        return;
    std::vector<boost::intrusive_ptr<VymObject>> objects;
    CreateVymObject(importer, node, objects);
    // One instance means a grouping node, whose children are walked; whatever else comes back is a
    // leaf with shapes or nothing.
    if (objects.size() == 1 && objects.front()->IsKindOf(RUNTIME_CLASS(VymInstance)))
    {
        // Counts only the node itself, because each child adds its own weight in the recursion.
        Advance(1);
        boost::intrusive_ptr<VymInstance> instance(static_cast<VymInstance*>(objects.front().get()));
        AttachChildInstance(instance, parent);
        for (const auto& [name, value] : node->fields)
        {
            std::wstring type;
            // The declared type decides what is walked: single nodes such as a Collision's proxy
            // are not entered, nor are fields that the table does not know.
            if (!importer->FindFieldType(node->typeName, name, type) || type != L"MFNode")
                continue;
            const auto* children = boost::any_cast<std::vector<NodePtr>>(&value);
            if (!children)
                continue;
            const std::optional<size_t> shown = ShownChild(*node, name);
            for (size_t i = 0; i < children->size(); ++i)
                if (!shown || *shown == i)
                    ConvertNode(importer, (*children)[i], instance);
        }
        return;
    }
    // Nothing below this node is walked, so its whole expanded weight is counted at once, also
    // when the node is dropped.
    Advance(importer->GetExpandedWeight(node.get()));
    for (const auto& object : objects)
        if (object->IsKindOf(RUNTIME_CLASS(VymShape)))
            AttachShape(boost::intrusive_ptr<VymShape>(static_cast<VymShape*>(object.get())), parent);
}

// Fills the list with what the node becomes; it stays empty for types that are not converted.
// ConvertNode judges by the list and ignores the result.
bool VRMLToVyModelConverter::CreateVymObject(const VRMLImporter* importer, NodePtr node,
                                             std::vector<boost::intrusive_ptr<VymObject>>& objects)
{
    objects.clear();
    const std::wstring& type = node->typeName;
    if (type == L"Transform")
    {
        boost::intrusive_ptr<VymInstance> instance = m_pModel->Create<VymInstance>();
        ReadTransform(importer, node, instance);
        objects.push_back(instance);
    }
    else if (type == L"Group" || type == L"Anchor" || type == L"Collision" || type == L"Billboard" ||
             type == L"Switch" || type == L"LOD")
        objects.push_back(m_pModel->Create<VymInstance>());
    else if (type == L"Shape")
        ConvertShape(importer, m_pModel, node, objects);
    else if (type == L"Inline" || importer->IsPrototype(type))
        importer->AddUnreadNode(type);   // another file, or a prototype's instance: not read
    return !objects.empty();
}

void VRMLToVyModelConverter::AttachChildInstance(boost::intrusive_ptr<VymInstance> child,
                                                 boost::intrusive_ptr<VymInstance> parent)
{
    VymModel* model = parent->GetModel();
    if (boost::intrusive_ptr<VymAssembly> assembly = parent->GetChildAssembly())
    {
        assembly->AddChildInstance(child, false);
        return;
    }
    boost::intrusive_ptr<VymAssembly> assembly = model->Create<VymAssembly>();
    if (boost::intrusive_ptr<VymBody> body = parent->GetChildBody())
    {
        // An instance has either a body or an assembly as its child. The body is released from the
        // parent before the holder takes it, and the local pointer keeps it alive in between.
        parent->EraseChild();
        boost::intrusive_ptr<VymInstance> holder = model->Create<VymInstance>();
        holder->SetChildBody(body);
        assembly->AddChildInstance(holder, false);
    }
    parent->SetChildAssembly(assembly);
    assembly->AddChildInstance(child, false);
}

void VRMLToVyModelConverter::AttachShape(boost::intrusive_ptr<VymShape> shape, boost::intrusive_ptr<VymInstance> parent)
{
    if (boost::intrusive_ptr<VymBody> body = parent->GetChildBody())
    {
        body->AddShape(shape);
        return;
    }
    VymModel* model = parent->GetModel();
    boost::intrusive_ptr<VymAssembly> assembly = parent->GetChildAssembly();
    // An empty parent gets an assembly and not the body itself. Further shapes and child instances
    // can then be added beside this one without moving it, and each shape of a Shape node gets its
    // own instance.
    if (!assembly)
    {
        assembly = model->Create<VymAssembly>();
        parent->SetChildAssembly(assembly);
    }
    boost::intrusive_ptr<VymInstance> instance = model->Create<VymInstance>();
    assembly->AddChildInstance(instance, false);
    boost::intrusive_ptr<VymBody> body = model->Create<VymBody>();
    instance->SetChildBody(body);
    body->AddShape(shape);
}

void VRMLToVyModelConverter::ReadTransform(const VRMLImporter* importer, NodePtr node,
                                           boost::intrusive_ptr<VymInstance> instance)
{
    SFVec3f center, scale, translation;
    SFRotation rotation, scaleOrientation;
    try
    {
        importer->GetFieldValue(node, L"center", center);
        importer->GetFieldValue(node, L"rotation", rotation);
        importer->GetFieldValue(node, L"scale", scale);
        importer->GetFieldValue(node, L"scaleOrientation", scaleOrientation);
        importer->GetFieldValue(node, L"translation", translation);
    }
    catch (const boost::bad_any_cast&)
    {
        // The instance keeps no transform at all, not one built from the fields read so far.
        return;
    }
    // In double precision: the file's numbers are read as doubles, and a
    // part placed 1e6 from the origin keeps the file's digits. A rotation
    // about an axis of no length turns nothing, as in a viewer.
    const auto rotate = [](const SFRotation& r) {
        // Unitize changes the vector, so it works on a copy of the axis, and it returns false for
        // a zero length.
        ON_3dVector axis(r.x, r.y, r.z);
        return axis.Unitize() ? RotateRadMatrix(axis, r.angle) : ON_Xform(1.0);
    };
    const ON_Xform C = TranslateMatrix(center.x, center.y, center.z);
    const ON_Xform SR = rotate(scaleOrientation);
    ON_Xform S(1.0);
    S.m_xform[0][0] = scale.x;
    S.m_xform[1][1] = scale.y;
    S.m_xform[2][2] = scale.z;
    // The rightmost factor acts first. With center (1, 0, 0), scale 2 and translation (5, 0, 0)
    // the point (2, 0, 0) moves to 1, doubles to 2, returns to 3 and ends at x = 8.
    const ON_Xform xform = TranslateMatrix(translation.x, translation.y, translation.z) * C * rotate(rotation) * SR *
                           S * SR.Inverse() * TranslateMatrix(-center.x, -center.y, -center.z);
    // The tolerance of 0 drops only an exact identity; a very small shift is kept.
    if (!xform.IsIdentity(0.0))
        instance->SetTransform(xform);
}

void VRMLToVyModelConverter::ApplyTransforms(boost::intrusive_ptr<VymInstance> instance, const ON_Xform& transform)
{
    ON_Xform accumulated = transform;
    // The instance's own transform stands on the right, so it acts on the points before those of
    // its ancestors.
    if (const boost::optional<ON_Xform>& own = instance->GetTransform())
        accumulated = accumulated * *own;
    // Comes after the product because own refers to the instance's transform, and before the
    // returns below so that each path clears it.
    instance->SetTransform(boost::none);
    if (boost::intrusive_ptr<VymAssembly> assembly = instance->GetChildAssembly())
    {
        // The list is held locally while the recursion changes the children.
        const auto children = assembly->GetChildInstances();
        for (const auto& child : children)
            ApplyTransforms(child, accumulated);
        return;
    }
    if (accumulated.IsIdentity(0.0))
        return;
    if (boost::intrusive_ptr<VymBody> body = instance->GetChildBody())
    {
        for (const auto& shape : body->GetShapes())
        {
            std::set<void*> done;
            // A false result is taken to mean that the shape could not follow the transform, and
            // only then is the mesh flattened.
            if (!shape->Transform(accumulated, done))
                FlattenMesh(*shape, accumulated);
        }
    }
}

} // namespace VRMLImporterNS
} // namespace Vy
