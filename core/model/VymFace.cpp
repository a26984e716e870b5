#include "core/model/VymFace.h"

#include <algorithm>
#include <stdexcept>
#include <unordered_set>
#include <vector>

#include "core/base/StringUtil.h"
#include "core/model/RuntimeClassDownCast.h"
#include "core/model/VyaVisitor.h"
#include "core/model/VymBodyTessellation.h"
#include "core/model/VymBody.h"
#include "core/model/VymMesh.h"
#include "core/model/VymModel.h"
#include "core/model/VymModelRecord.h"
#include "platform/opennurbs/ON_Curve.h"
#include "platform/opennurbs/ON_Surface.h"
#include "platform/opennurbs/ON_Xform.h"

namespace Vy {

IMPLEMENT_SERIAL(VymFace, VymShape, VERSIONABLE_SCHEMA | 16)

VY_IMPLEMENT_MODEL_REFCOUNT(VymFace)

namespace {

constexpr UINT kFaceStringId = 7027;

// The core library's texts of the face name, registered when the library is
// loaded.
[[maybe_unused]] const bool g_faceTextsRegistered = [] {
    const ResourceStringEntry english[] = {{kFaceStringId, L"Face"}};
    const ResourceStringEntry japanese[] = {{kFaceStringId, L"\u30D5\u30A7\u30FC\u30B9"}};
    RegisterStringTable(L"Vyrenne_core", ResourceModule::Library, ResourceLanguage::English, english);
    RegisterStringTable(L"Vyrenne_core", ResourceModule::Library, ResourceLanguage::Japanese, japanese);
    return true;
}();

} // namespace

VymFace::VymFace() : m_loops(this), m_surface(this)
{
}

VymFace::~VymFace()
{
    if (IsDeserializing())
    {
        // A load that never finished: the loops and the surface are only
        // released, but none may keep pointing at this face.
        for (const auto& loop : m_loops.Get())
        {
            if (loop->m_face.Get() == this)
            {
                loop->m_face.GetWithoutNotice() = nullptr;
                loop->m_positionInFace.GetWithoutNotice() = VymLoop::FacePosition{};
            }
        }
        if (const auto& surface = m_surface.Get(); surface && surface->m_face.Get() == this)
            surface->m_face.GetWithoutNotice() = nullptr;
        return;
    }
    ClearLoops();
    EraseSurface();
}

void VymFace::AddLoop(boost::intrusive_ptr<VymLoop> loop)
{
    if (!loop)
        throw std::invalid_argument("VymFace::AddLoop: null loop");
    LoopList& loops = m_loops.GetModifiable();
    loops.push_back(loop);
    loop->OnSetParentFace(this, std::prev(m_loops.GetModifiable().end()));
    loop->OnParentIsChanged();
}

void VymFace::EraseLoop(boost::intrusive_ptr<VymLoop> loop)
{
    if (!loop || loop->m_face.Get() != this)
        return;
    VymLoop::FacePosition position = loop->m_positionInFace.Get();
    if (position == VymLoop::FacePosition{})
    {
        // Never placed (this face did not finish reading): find the entry.
        LoopList& loops = m_loops.GetWithoutNotice();
        position = std::find(loops.begin(), loops.end(), loop);
    }
    if (position != m_loops.GetWithoutNotice().end())
        m_loops.GetModifiable().erase(position);
    loop->m_positionInFace.Set(VymLoop::FacePosition{});
    loop->m_face.Set(nullptr);
    loop->OnParentIsChanged();
}

void VymFace::ClearLoops()
{
    while (!m_loops.Get().empty())
    {
        const size_t before = m_loops.Get().size();
        EraseLoop(m_loops.Get().front());
        // An entry whose loop names another face would never go away.
        if (m_loops.Get().size() == before)
            m_loops.GetModifiable().pop_front();
    }
}

bool VymFace::HasInnerLoop() const
{
    return m_loops.Get().size() > 1;
}

void VymFace::SetSurface(boost::intrusive_ptr<VymSurface> surface)
{
    if (!surface)
        throw std::invalid_argument("VymFace::SetSurface: null surface");
    EraseSurface();
    m_surface.Set(surface);
    surface->OnSetParentFace(this);
    surface->OnParentIsChanged();
}

void VymFace::EraseSurface()
{
    const boost::intrusive_ptr<VymSurface> surface = m_surface.Get();
    if (surface)
    {
        surface->m_face.Set(nullptr);
        surface->OnParentIsChanged();
    }
    m_surface.Set(nullptr);
}

namespace {

// Turns a face round: its surface's geometry runs the other way in u (only
// when `turnSurface`), its UV curves follow by the mirror u -> -u, which maps
// the old domain onto the reversed one, and every loop is reversed. UV curve
// geometry already in `turned` is left alone, and what is mirrored here is
// added, so geometry shared by several curves turns once. False, with
// nothing changed, without a surface.
bool TurnFaceAround(const VymFace& face, std::set<void*>& turned, bool turnSurface)
{
    const boost::intrusive_ptr<VymSurface> surface = face.GetSurface();
    if (!surface)
        return false;
    if (turnSurface)
    {
        if (const auto primitive = surface->GetModifiablePrimitive())
            primitive->Reverse(0);
    }

    ON_Xform mirror;
    mirror.Scale(-1.0, 1.0, 1.0);
    for (const auto& loop : face.GetLoops())
    {
        for (const auto& tedge : loop->GetTEdges())
        {
            if (const auto curve = tedge->GetUVCurve())
            {
                const auto primitive = curve->GetModifiablePrimitive();
                if (primitive && turned.insert(primitive.get()).second)
                    primitive->Transform(mirror);
            }
        }
    }
    const std::vector<boost::intrusive_ptr<VymLoop>> loops(face.GetLoops().begin(), face.GetLoops().end());
    for (const auto& loop : loops)
        loop->Reverse();
    return true;
}

} // namespace

bool VymFace::Reverse()
{
    std::set<void*> turned;
    return TurnFaceAround(*this, turned, true);
}

bool VymFace::CalcBoundingBox(ON_BoundingBox& box) const
{
    const auto& surface = m_surface.Get();
    return surface && surface->CalcBoundingBox(box);
}

bool VymFace::CalcBoundingBoxFromProxyMesh(ON_BoundingBox& box) const
{
    if (const VymBody* body = GetParentBody(); body && !body->GetProxyMeshes().empty())
    {
        const auto& proxy = body->GetProxyMeshes().begin()->second;
        const boost::intrusive_ptr<const VyaMesh> mesh = proxy ? proxy->GetPrimitive() : nullptr;
        if (const auto* tessellation = dynamic_cast<const VymBodyTessellation*>(mesh.get()))
        {
            if (const auto faceMesh = tessellation->GetFaceMesh(*this))
                return faceMesh->CalcBoundingBox(box);
        }
    }
    return CalcBoundingBox(box);
}

std::wstring VymFace::GetShapeName() const
{
    return LoadResourceString(kFaceStringId);
}

bool VymFace::Transform(const ON_Xform& xform, std::set<void*>& done)
{
    if (!done.insert(this).second)
        return true;
    m_loops.GetModifiable();
    bool complete = true;
    for (const auto& loop : m_loops.Get())
    {
        std::vector<boost::intrusive_ptr<VymEdge>> edges;
        for (const auto& tedge : loop->GetTEdges())
        {
            if (auto edge = tedge->GetEdge())
                edges.push_back(std::move(edge));
        }
        for (const auto& edge : edges)
        {
            if (!edge->Transform(xform, done))
                complete = false;
        }
    }
    // The surface's geometry is turned round below by the call that moves it
    // (geometry shared with another face's surface moves and turns once).
    bool surfaceMovedHere = false;
    if (const auto& surface = m_surface.Get())
    {
        const auto primitive = surface->GetPrimitive();
        surfaceMovedHere = primitive && done.count(const_cast<ON_Surface*>(primitive.get())) == 0;
        if (!m_surface.GetModifiable()->Transform(xform, done))
            complete = false;
    }
    // A mirror turns the surface's own normal (the cross product of its
    // parameter directions) against the solid: the face is turned back, so
    // that a solid keeps facing out and its boundary stays on the surface.
    if (xform.Determinant() < 0.0)
        TurnFaceAround(*this, done, surfaceMovedHere);
    return complete;
}

// The value is passed on even when it did not change: a body that dies
// clears its shapes' body links directly, and the parts below must then drop
// theirs too.
void VymFace::OnParentIsChanged() const
{
    SetBodyBelongTo(GetParentBody());
    if (const auto& surface = m_surface.Get())
        surface->OnParentIsChanged();
    for (const auto& loop : m_loops.Get())
        loop->OnParentIsChanged();
}

bool VymFace::DeepCopy(boost::intrusive_ptr<VymFace> target, VyuDuplicateMap& map) const
{
    const bool complete = VymShape::DeepCopy(target, map);
    const boost::intrusive_ptr<VymModel> model(target->GetModel());
    for (const auto& loop : m_loops.Get())
    {
        const auto copy = RuntimeClassDownCast<VymLoop>(loop->Duplicate(map, model));
        if (!copy)
            return false;
        target->AddLoop(copy);
    }
    if (const auto& surface = m_surface.Get())
    {
        const auto copy = RuntimeClassDownCast<VymSurface>(surface->Duplicate(map, model));
        if (!copy)
            return false;
        target->SetSurface(copy);
    }
    return complete;
}

boost::intrusive_ptr<VymModelObject> VymFace::OnDuplicate(VyuDuplicateMap& map,
                                                          boost::intrusive_ptr<VymModel> target) const
{
    return DuplicateThrough<VymFace>(map, std::move(target));
}

void VymFace::OnTraverseChildren(VyaVisitor& visitor) const
{
    if (const auto& surface = m_surface.Get())
        surface->Traverse(visitor);
    for (const auto& loop : m_loops.Get())
        loop->Traverse(visitor);
}

void VymFace::Serialize(CArchive& ar)
{
    VymShape::Serialize(ar);
    SerializeReferenceList(ar, m_loops.GetWithoutNotice());
    SerializeReference(ar, m_surface.GetWithoutNotice());
}

// The surface checks its own link back; here every listed loop must name
// this face and be listed once.
void VymFace::OnFinishDeserialize()
{
    std::unordered_set<const VymLoop*> seen;
    for (const auto& loop : m_loops.Get())
    {
        if (loop->m_face.Get() != this || !seen.insert(loop.get()).second)
            AfxThrowArchiveException(CArchiveException::genericException);
    }
    VymShape::OnFinishDeserialize();
    LoopList& loops = m_loops.GetWithoutNotice();
    for (auto it = loops.begin(); it != loops.end(); ++it)
        (*it)->m_positionInFace.Set(it);
}

} // namespace Vy
