// The model drawer's pass: GL set-up, the walk from the root instance down
// to the shapes, the deferred display objects, model events, and the
// drawing of one selected element.
#include "core/drawer/VyvModelDrawer.h"
#include "core/render/SortUniqueElements.h"

#include "core/drawer/VycPickFilter.h"
#include "core/model/VymAnnotation.h"
#include "core/model/VymAssembly.h"
#include "core/model/VymBody.h"
#include "core/model/VymEdge.h"
#include "core/model/VymFace.h"
#include "core/model/VymIVoxel.h"
#include "core/model/VymInstance.h"
#include "core/model/VymLineSet.h"
#include "core/model/VymMesh.h"
#include "core/model/VymModel.h"
#include "core/model/VymPointSet.h"
#include "core/model/VymPolyline.h"
#include "core/model/VymSurface.h"
#include "core/model/VymTexture.h"
#include "core/model/VymVertex.h"
#include "core/render/VyvRenderingContext.h"
#include "mesh/VyaMesh.h"
#include "core/render/VyvTextureManager.h"
#include "core/drawer/VyvPickOperation.h"
#include "core/drawer/VyvSelectionInfo.h"
#include "core/drawer/VyvMeshSelectionPortion.h"
#include "core/drawer/VyvPointSetSelectionPortion.h"
#include "core/drawer/VyvSelectionPortion.h"

#include <GL/glew.h>
#include <boost/function/function_base.hpp>
#include <boost/throw_exception.hpp>


#include <algorithm>
#include <cmath>
#include <thread>
#include <cstring>
#include <stdexcept>

namespace Vy {

namespace {

// Runs a clean-up on every way out of a scope.
template <class F>
struct AtExit {
    // The clean-up must not throw, since it may run while an exception is already under way and
    // would then end the program.
    F f;
    ~AtExit() { f(); }
};
// Lets AtExit name{lambda} work without spelling out the template argument, as a closure type has
// no name to write.
template <class F>
AtExit(F) -> AtExit<F>;

// Whether a matrix scales one of its first three columns away from unit
// length, so that lighting needs normals renormalised.
bool NeedsNormalize(const ON_Xform& m)
{
    for (int c = 0; c < 3; ++c)
    {
        // Squared lengths are compared, which spares the root. A scale of 1.004 gives 1.008 and
        // passes as unit length, while 1.01 gives 1.0201 and asks for normalising.
        const double sq = m.m_xform[0][c] * m.m_xform[0][c] + m.m_xform[1][c] * m.m_xform[1][c] +
                          m.m_xform[2][c] * m.m_xform[2][c];
        if (std::fabs(1.0 - sq) > 0.01)
            return true;
    }
    return false;
}

void SetNormalize(bool on)
{
    if (on)
        glEnable(GL_NORMALIZE);
    else
        glDisable(GL_NORMALIZE);
}

// Key of a display object: 4 x order, +1 with a texture, +2 with an empty
// texture slot, +0 without a slot.
double DisplayObjectKey(const VyvModelDrawer::DisplayObject& object)
{
    // The factor leaves room for the texture part between whole-numbered orders: order 0 takes the
    // keys 0 to 2 and order 1 the keys 4 to 6, so their groups do not mix.
    double key = 4.0 * object.m_dOrder;
    if (object.m_Texture)
        key += *object.m_Texture ? 1.0 : 2.0;
    return key;
}

} // namespace

// ---- Pass -----------------------------------------------------------------------

void VyvModelDrawer::Draw(boost::intrusive_ptr<VymModel> model, VyvRenderingContext* context,
                          VyvPickOperation* pickOperation)
{
    m_pRC = context;
    m_pPickOperation = pickOperation;
    // Copied so that the clean-up undoes what was done at the start even if the setting changes
    // during the pass.
    const bool culling = m_pStatus->m_bEnabledBackfaceCulling;
    // Set up before the first step that can throw. Clearing the queue here matters after an
    // exception: objects left over would be drawn in the next pass with the matrices of this one.
    AtExit endOfPass{[&] {
        if (culling)
            glDisable(GL_CULL_FACE);
        glFrontFace(GL_CCW);
        for (auto& entry : m_DisplayObjects)
            entry.second.clear();
        m_pRC = nullptr;
        m_pPickOperation = nullptr;
    }};

    // The model is dereferenced here, so it must not be null, although OnDrawModel tests for it.
    ListenTo(*model);
    // Runs while a context is current and before drawing looks up caches. These are keyed by
    // object address, so a cache left from a deleted object could otherwise be met by a new object
    // at the same address.
    DestroyUnusedDisplayCaches();
    DestroyUnusedTextures();
    m_pRC->EnableDepthTest();
    if (culling)
        glEnable(GL_CULL_FACE);
    m_pTextureManager->ResetTimer();
    m_pTextureManager->ResetSkippedCount();

    OnPreDraw(model);
    // The walk draws some shapes directly and queues others; the queue is then emptied by the next
    // call. OnPostDraw therefore finds the deferred shapes already drawn.
    OnDrawModel(model);
    OnDrawDisplayObjects();
    OnPostDraw(model);
    // Textures passed over in this pass are the reason to ask for another one.
    if (m_pTextureManager->GetSkippedCount() > 0)
        m_pRC->RequestViewRedraw();
}

void VyvModelDrawer::OnPreDraw(boost::intrusive_ptr<VymModel>) {}

void VyvModelDrawer::OnPostDraw(boost::intrusive_ptr<VymModel>) {}

void VyvModelDrawer::OnDrawModel(boost::intrusive_ptr<VymModel> model)
{
    m_pRC->EnableTransparencyTest(false);
    // m_Xform gathers the instance transforms without the view, so it starts from identity and
    // OnDrawInstance multiplies onto it.
    m_Xform = ON_Xform::IdentityTransformation;
    ApplyFrontFace();
    if (model)
        if (auto root = model->GetRootInstance())
            OnDrawInstance(root);
}

// Draws one node of the tree and what hangs below it, calling itself through OnDrawAssembly. An
// invisible instance cuts off its whole subtree. The state changed for a transform is put back
// before returning, so siblings start from the same matrices.
void VyvModelDrawer::OnDrawInstance(boost::intrusive_ptr<VymInstance> instance)
{
    if (!instance->IsVisible())
        return;
    const boost::optional<ON_Xform>& transform = instance->GetTransform();
    ON_Xform savedModelView;
    ON_Xform savedXform;
    bool normalizeWasOn = false;
    if (transform)
    {
        savedModelView = m_pRC->GetModelViewMatrix();
        savedXform = m_Xform;
        // The instance's transform goes on the right, so it is applied to the points before those
        // of its parents.
        m_pRC->SetModelViewMatrix(savedModelView * *transform);
        normalizeWasOn = glIsEnabled(GL_NORMALIZE) == GL_TRUE;
        // Turned on without looking at the matrix, as the transform may scale; the previous state
        // is kept for the way back.
        glEnable(GL_NORMALIZE);
        m_Xform = savedXform * *transform;
        ApplyFrontFace();
        // Instances without a transform are not pushed. The pop below stands under the same two
        // conditions, which keeps pushes and pops paired.
        if (m_pPickOperation)
            m_pPickOperation->PushInstance(instance);
    }

    // The body is looked for first; an assembly is asked for only if there is none.
    if (auto body = instance->GetChildBody())
        OnDrawBody(body);
    else if (auto assembly = instance->GetChildAssembly())
        OnDrawAssembly(assembly);

    if (transform)
    {
        m_pRC->SetModelViewMatrix(savedModelView);
        if (!normalizeWasOn)
            glDisable(GL_NORMALIZE);
        m_Xform = savedXform;
        ApplyFrontFace();
        if (m_pPickOperation)
            m_pPickOperation->PopInstance(instance);
    }
}

void VyvModelDrawer::OnDrawAssembly(boost::intrusive_ptr<VymAssembly> assembly)
{
    // A copy: a hook may not change the list, but the walk must not depend on it.
    const auto children = assembly->GetChildInstances();
    for (const auto& child : children)
        OnDrawInstance(child);
}

void VyvModelDrawer::OnDrawBody(boost::intrusive_ptr<VymBody> body)
{
    // A new id for each visit lets the same body be drawn again under another instance, while a
    // shape met twice within one visit is still drawn once.
    IssueNewDrawID();
    const auto shapes = body->GetShapes();
    // While a selected element is being drawn, hidden shapes are let through too.
    for (const auto& shape : shapes)
        if (shape->IsVisible() || m_pDrawingSelectedElement)
            OnDrawShape(shape);
}

void VyvModelDrawer::OnDrawShape(boost::intrusive_ptr<VymShape> shape)
{
    // This just looks and does not stamp. For meshes the stamp is set in OnDrawMesh_impl, which
    // for a queued mesh runs after the walk.
    if (IsDrawn(shape.get()))
        return;
    VymShape* s = shape.get();
    // IsKindOf also accepts derived classes, so the first match in this chain decides; a class
    // derived from another one listed here has to be tested before it. A shape that matches none
    // is not drawn.
    if (s->IsKindOf(RUNTIME_CLASS(VymMesh)))
        OnDrawMesh(static_cast<VymMesh*>(s));
    else if (s->IsKindOf(RUNTIME_CLASS(VymFace)))
        OnDrawFace(static_cast<VymFace*>(s));
    else if (s->IsKindOf(RUNTIME_CLASS(VymEdge)))
        OnDrawEdge(static_cast<VymEdge*>(s));
    else if (s->IsKindOf(RUNTIME_CLASS(VymPolyline)))
        OnDrawPolyline(static_cast<VymPolyline*>(s));
    else if (s->IsKindOf(RUNTIME_CLASS(VymLineSet)))
        OnDrawLineSet(static_cast<VymLineSet*>(s));
    else if (s->IsKindOf(RUNTIME_CLASS(VymPointSet)))
        OnDrawPointSet(static_cast<VymPointSet*>(s));
    else if (s->IsKindOf(RUNTIME_CLASS(VymVertex)))
        OnDrawVertex(static_cast<VymVertex*>(s));
    else if (s->IsKindOf(RUNTIME_CLASS(VymAnnotation)))
        OnDrawAnnotation(static_cast<VymAnnotation*>(s));
    else if (s->IsKindOf(RUNTIME_CLASS(VymSurface)))
        OnDrawSurface(static_cast<VymSurface*>(s));
    else if (s->IsKindOf(RUNTIME_CLASS(VymIVoxel)))
        OnDrawVolume(static_cast<VymIVoxel*>(s));
}

bool VyvModelDrawer::IsDrawn(const VymShape* shape) const
{
    // Both the drawer and the id must match, so the stamp of another drawer does not hide the
    // shape from this one.
    return shape->IsEqualLastDrawer(this, static_cast<size_t>(m_nDrawID));
}

// Test and mark in one step: true for the first caller under the current draw id, false for later
// ones. Draw hooks should do their work only on true.
bool VyvModelDrawer::StampShape(const VymShape* shape)
{
    if (IsDrawn(shape))
        return false;
    shape->SetLastDrawer(this, static_cast<size_t>(m_nDrawID));
    return true;
}

// ---- Deferred display objects -------------------------------------------------

void VyvModelDrawer::PushDisplayObject(const DisplayObject& object)
{
    // The first object with a given key creates its group; within a group the order of pushing is
    // kept.
    m_DisplayObjects[DisplayObjectKey(object)].push_back(object);
}

// Plays back what the walk queued, group by group, under the matrices stored with each object. The
// matrices, winding and normalising found at the start are put back at the end.
void VyvModelDrawer::OnDrawDisplayObjects()
{
    const ON_Xform start = m_pRC->CurrentModelViewMatrix();
    const ON_Xform savedXform = m_Xform;
    const bool normalizeWasOn = glIsEnabled(GL_NORMALIZE) == GL_TRUE;

    ON_Xform current = start;
    m_pRC->SetModelViewMatrix(current);
    SetNormalize(NeedsNormalize(current));
    for (auto& entry : m_DisplayObjects)
    {
        std::vector<DisplayObject>& objects = entry.second;
        if (objects.empty())
            continue;
        for (const DisplayObject& object : objects)
        {
            // Neighbouring objects often share a matrix, and loading it again is skipped when the
            // bytes are equal. Two matrices that differ just in the sign of a zero count as
            // different, which costs one extra load and nothing more.
            if (std::memcmp(&object.m_ModelViewMatrix.m_xform, &current.m_xform, sizeof current.m_xform) != 0)
            {
                current = object.m_ModelViewMatrix;
                m_pRC->SetModelViewMatrix(current);
                SetNormalize(NeedsNormalize(current));
            }
            // Set for every object, outside the comparison above, because the stored instance
            // transform is a separate value from the model-view matrix.
            m_Xform = object.m_Xform;
            ApplyFrontFace();
            // Each deferred object draws under a draw id of its own: the
            // objects of one shape pushed by several instances of its body
            // would otherwise all meet the stamp of the first and be skipped.
            IssueNewDrawID();
            // An object queued without a function is reported here. The exception leaves through
            // Draw, whose clean-up empties the queue.
            if (!object.m_Function)
                boost::throw_exception(boost::bad_function_call());
            object.m_Function(object.m_pDrawer, object.m_pObject);
        }
        // Texturing and alpha test are switched off between groups, so that a group without
        // textures does not inherit them from the one before.
        m_pRC->DisableTexture2D();
        m_pRC->DisableAlphaTest();
        objects.clear();
    }
    m_Xform = savedXform;
    ApplyFrontFace();
    m_pRC->SetModelViewMatrix(start);
    SetNormalize(normalizeWasOn);
}

// A mirroring transform reverses the winding of triangles. Scaling x by -1 gives determinant -1
// and so GL_CW; two mirrorings give +1 and GL_CCW again. It must be called after each change of
// m_Xform, or culling would remove the wrong side.
void VyvModelDrawer::ApplyFrontFace() const
{
    const auto& m = m_Xform.m_xform;
    const double determinant = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                               m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                               m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    glFrontFace(determinant < 0.0 ? GL_CW : GL_CCW);
}

// ---- Model events ----------------------------------------------------------------

struct VyvModelDrawer::ModelRegistration {
    ModelRegistration(std::shared_ptr<VyvModelDrawer> d, VymModel* m) : drawer(std::move(d)), model(m) {}
    ModelRegistration(const ModelRegistration&) = delete;
    ModelRegistration& operator=(const ModelRegistration&) = delete;
    // Runs when the model drops its listener. Taking the model out of the set lets a later Draw
    // register with it again.
    ~ModelRegistration() { drawer->m_ListenedModels.erase(model); }

    // Shared ownership keeps the drawer alive until the destructor above has reached into its set.
    const std::shared_ptr<VyvModelDrawer> drawer;
    // Serves as the key to erase and is not dereferenced here.
    VymModel* const model;
};

void VyvModelDrawer::ListenTo(VymModel& model)
{
    // A model already in the set is left alone; a second registration would deliver its events
    // twice.
    if (!m_ListenedModels.insert(&model).second)
        return;
    // The model holds the drawer through the registration (a shared pointer
    // to the drawer that owns the registration), so the drawer learns when
    // the model lets it go.
    const auto registration = std::make_shared<ModelRegistration>(shared_from_this(), &model);
    // The listener pointer shares ownership with the registration but points at the drawer, so
    // releasing it destroys the registration. shared_from_this requires that the drawer itself is
    // owned by a shared pointer.
    model.AddEventListener(std::shared_ptr<VymModelEventListener>(registration, this));
}

// Nothing to prepare for a new object: a mesh, for one, gets its cache when it is first drawn.
void VyvModelDrawer::OnCreateModelObject(VymModelObject*) {}

void VyvModelDrawer::OnDeleteModelObject(VymModelObject* object)
{
    OnDeleteObject(object);
}

void VyvModelDrawer::OnDeleteModelRemainModelObject(VymModelObject* object)
{
    OnDeleteObject(object);
}

// Events may come without a current context: a cache is only queued here and
// destroyed at the start of the next pass.
void VyvModelDrawer::OnDeleteObject(VymModelObject* object)
{
    // Objects without a cache are not queued. A deleted texture is passed to the texture manager
    // straight away, provided there is one.
    if (m_DisplayCaches.count(object))
        m_DeletedObjects.push_back(object);
    else if (object->IsKindOf(RUNTIME_CLASS(VymTexture)) && m_pTextureManager)
        m_pTextureManager->DeleteTexture(static_cast<const VymTexture*>(object));
}

// ---- Selected elements -------------------------------------------------------------

void VyvModelDrawer::DrawSelectedElement(const VyvSelectionInfo& element, const ON_Color& color,
                                         VyvRenderingContext* context, bool wholeBody, bool depthTest)
{
    // Draws one element, or the body it belongs to, in the given colour, outside the ordinary
    // walk: the instance path stored in the element takes the place of the tree. Nothing has been
    // changed yet if the shape is missing or no longer belongs to a model.
    VymShape* shape = element.m_shape.get();
    if (!shape || !shape->GetModel())
        return;
    // Holds the model for the whole call, as the hooks below receive it.
    boost::intrusive_ptr<VymModel> model(shape->GetModel());
    VyvRenderingContext* const savedRC = m_pRC;
    m_pRC = context;
    m_pDrawingSelectedElement = &element;
    m_SelectedElementColor = {float(color.FractionRed()), float(color.FractionGreen()), float(color.FractionBlue()),
                              float(color.FractionAlpha())};
    // The earlier context is put back instead of being set to null, so a call made during a pass
    // leaves that pass its context.
    AtExit closing{[&] {
        glDepthFunc(GL_LESS);
        glFrontFace(GL_CCW);
        m_pDrawingSelectedElement = nullptr;
        m_pRC = savedRC;
    }};

    // The shape may carry the stamp of an earlier drawing; a fresh id keeps OnDrawShape from
    // skipping it.
    IssueNewDrawID();
    OnPreDraw(model);
    if (depthTest)
    {
        m_pRC->EnableDepthTest();
        // The highlight lies at the same depth as the shape already drawn, and GL_LESS would
        // reject it there.
        glDepthFunc(GL_LEQUAL);
    }
    else
    {
        m_pRC->DisableDepthTest();
    }

    bool transformed = false;
    bool normalizeWasOn = false;
    ON_Xform product = ON_Xform::IdentityTransformation;
    for (const auto& instance : element.m_instancePath)
    {
        const boost::optional<ON_Xform>& transform = instance->GetTransform();
        if (!transform)
            continue;
        // Normalising is saved and turned on at the first transform found; a path without
        // transforms leaves it untouched.
        if (!transformed)
        {
            normalizeWasOn = glIsEnabled(GL_NORMALIZE) == GL_TRUE;
            glEnable(GL_NORMALIZE);
            transformed = true;
        }
        // Multiplied from the root downwards, in the same order as OnDrawInstance does it.
        product = product * *transform;
    }
    ON_Xform savedModelView;
    const ON_Xform savedXform = m_Xform;
    if (transformed)
    {
        savedModelView = m_pRC->GetModelViewMatrix();
        m_pRC->SetModelViewMatrix(savedModelView * product);
        // The product replaces m_Xform instead of being multiplied onto it, since the path already
        // describes the whole way from the root.
        m_Xform = product;
    }
    ApplyFrontFace();

    if (wholeBody)
    {
        // OnDrawBody takes another draw id and passes hidden shapes as well. A shape without a
        // parent body draws nothing here.
        if (VymBody* body = shape->GetParentBody())
            OnDrawBody(body);
    }
    else
    {
        // The deferred queue is not run in this function, so a hook has to draw at once while
        // m_pDrawingSelectedElement is set, as OnDrawMesh does.
        OnDrawShape(element.m_shape);
    }

    if (transformed)
    {
        m_pRC->SetModelViewMatrix(savedModelView);
        if (!normalizeWasOn)
            glDisable(GL_NORMALIZE);
        m_Xform = savedXform;
    }
    OnPostDraw(model);
}

std::wstring VyvModelDrawer::CreateHighligtedElementText(const VyvSelectionInfo& element, bool body) const
{
    // If the shape has no parent body, the text falls through to the portion or the shape's own
    // label.
    if (body)
    {
        if (VymBody* owner = element.m_shape->GetParentBody())
            return owner->GetLabelName();
    }
    // A portion shows its first element only.
    const VyvSelectionPortion* portion = element.m_portion.get();
    if (const auto* p = dynamic_cast<const VyvMeshSelectionTrianglePortion*>(portion); p && !p->m_elements.empty())
        return L"FacetFace: " + std::to_wstring(p->m_elements.front());
    // For an edge between vertices 3 and 8 this gives "FacetEdge: 3-8".
    if (const auto* p = dynamic_cast<const VyvMeshSelectionEdgePortion*>(portion); p && !p->m_elements.empty())
        return L"FacetEdge: " + std::to_wstring(p->m_elements.front().first) + L"-" +
               std::to_wstring(p->m_elements.front().second);
    if (const auto* p = dynamic_cast<const VyvMeshSelectionVertexPortion*>(portion); p && !p->m_elements.empty())
        return L"FacetVertex: " + std::to_wstring(p->m_elements.front());
    if (const auto* p = dynamic_cast<const VyvPointSetSelectionPortion*>(portion); p && !p->m_elements.empty())
        return L"Point: " + std::to_wstring(p->m_elements.front());
    // Reached for a whole shape, an empty portion or a portion of another kind.
    return element.m_shape->GetLabelName();
}

// Turns picked ids into mesh elements. For vertices and edges an id is a corner number, as named
// in the pick pass; for faces it is the triangle number itself. The flags are tested in the same
// order as in PickFacets, on which the meaning of the ids depends.
std::shared_ptr<VyvSelectionPortion> VyvModelDrawer::OnCreateMeshSelectionPortion(boost::intrusive_ptr<VymMesh> mesh,
                                                                                  const std::vector<unsigned>& ids,
                                                                                  const VycPickFilter* filter)
{
    if (!filter)
        return nullptr;
    // Corner k of picked triangle c / 3 (an id past the triangles is refused).
    const auto corner = [&](unsigned c, unsigned k) -> unsigned {
        const auto indices = mesh->GetPrimitive() ? mesh->GetPrimitive()->GetVertexIndexArray() : nullptr;
        if (!indices)
            throw std::out_of_range("picked triangle does not exist");
        // at() throws for a triangle number past the end, and the remainder wraps corner 3 to
        // corner 0.
        return static_cast<unsigned>(indices->at(c / 3)[k % 3]);
    };
    if (filter->m_bFacetVertex) {
        auto portion = std::make_shared<VyvMeshSelectionVertexPortion>();
        for (unsigned c : ids)
            portion->m_elements.push_back(corner(c, c % 3));
        // Several corners can lead to the same vertex, so duplicates are removed.
        // DrawSelectedMeshPortion also relies on the order when it takes the last element as the
        // largest.
        SortUniqueElements(portion->m_elements);
        return portion;
    }
    if (filter->m_bFacetEdge) {
        auto portion = std::make_shared<VyvMeshSelectionEdgePortion>();
        for (unsigned c : ids)
            portion->m_elements.emplace_back(corner(c, c % 3), corner(c, c % 3 + 1));
        SortUniqueElements(portion->m_elements);
        return portion;
    }
    if (filter->m_bFacetFace) {
        auto portion = std::make_shared<VyvMeshSelectionTrianglePortion>();
        // The ids are not compared with the mesh here; DrawSelectedMeshPortion leaves out those
        // beyond its triangles.
        portion->m_elements = ids;
        SortUniqueElements(portion->m_elements);
        return portion;
    }
    return nullptr;
}

std::shared_ptr<VyvSelectionPortion> VyvModelDrawer::OnCreatePointSetSelectionPortion(
    boost::intrusive_ptr<VymPointSet>, const std::vector<unsigned>& ids, const VycPickFilter* filter)
{
    // Without the point flag the ids do not stand for points, so no portion is made.
    if (!filter || !filter->m_bPoint)
        return nullptr;
    auto portion = std::make_shared<VyvPointSetSelectionPortion>();
    portion->m_elements = ids;
    SortUniqueElements(portion->m_elements);
    return portion;
}

// Hands the ids to the maker for the shape's kind. Other kinds have no parts to select and get a
// null portion; for a mesh, a null portion is what makes the highlight cover the whole primitive.
std::shared_ptr<VyvSelectionPortion> VyvModelDrawer::OnCreateShapeSelectionPortion(
    boost::intrusive_ptr<VymShape> shape, const std::vector<unsigned>& ids, const VycPickFilter* filter)
{
    if (shape->IsKindOf(RUNTIME_CLASS(VymMesh)))
        return OnCreateMeshSelectionPortion(boost::static_pointer_cast<VymMesh>(shape), ids, filter);
    if (shape->IsKindOf(RUNTIME_CLASS(VymPointSet)))
        return OnCreatePointSetSelectionPortion(boost::static_pointer_cast<VymPointSet>(shape), ids, filter);
    if (shape->IsKindOf(RUNTIME_CLASS(VymIVoxel)))
        return OnCreateRasterImage3DSelectionPortion(static_cast<VymIVoxel*>(shape.get()), ids, filter);
    return nullptr;
}

} // namespace Vy
