#pragma once
// VymFace: a B-rep face: a shape of a body lying on a surface and bounded by
// loops of co-edges.
//
// The face owns its loops (in order; each loop knows its position here) and
// its surface; both link back. A face becomes part of a body only through
// the body's shape list; its loops, co-edges, edges, vertices and carriers
// report their changes to the face's body.
//
// AddLoop and SetSurface refuse null with std::invalid_argument; EraseLoop
// of a loop of another face does nothing. On destruction the face erases its
// loops and its surface, so that none keeps a link to it.
//
// Reverse turns the surface round in its first parameter direction, mirrors
// every UV curve (u becomes -u) and reverses every loop, so the face keeps
// its boundary and faces the other way.
//
// CalcBoundingBoxFromProxyMesh answers the box of the face's own mesh when
// the body's first proxy mesh is a body tessellation (VymBodyTessellation,
// made by VyaMeshBody) holding one, and the surface's box otherwise.
//
// Record: the VymShape record, the loop list (uint64 count, then
// references), then the surface reference. After the graph is read,
// OnFinishDeserialize gives each loop back its position; a listed loop that
// does not name this face, or is listed twice, raises CArchiveException
// genericException.
//
// Not thread-safe (the model is used by one thread at a time).

#include <list>
#include <set>
#include <string>

#include "core/model/VymLoop.h"
#include "core/model/VymMemberWrapper.h"
#include "core/model/VymShape.h"
#include "core/model/VymSurface.h"

namespace Vy {

class VymFace;
void intrusive_ptr_add_ref(const VymFace* object);
void intrusive_ptr_release(const VymFace* object);

class VymFace : public VymShape
{
    DECLARE_SERIAL(VymFace)

public:
    using LoopList = std::list<boost::intrusive_ptr<VymLoop>>;

    ~VymFace() override;

    const LoopList& GetLoops() const { return m_loops.Get(); }
    // Appends the loop; one of another face (or of this one) moves to the
    // end of this face.
    void AddLoop(boost::intrusive_ptr<VymLoop> loop);
    void EraseLoop(boost::intrusive_ptr<VymLoop> loop);
    void ClearLoops();
    // True when the face has a loop besides its first (outer) one.
    bool HasInnerLoop() const;

    boost::intrusive_ptr<VymSurface> GetSurface() const { return m_surface.Get(); }
    // Replaces the surface; a surface of another face or of a body is taken
    // from it.
    void SetSurface(boost::intrusive_ptr<VymSurface> surface);
    // Removes the surface (a modifying access also when there is none).
    void EraseSurface();

    // Flips the face's orientation: the surface is reversed in its first
    // parameter direction, every UV curve is mirrored (u becomes -u), and
    // every loop is reversed. False, with nothing changed, without a surface.
    bool Reverse();

    // The box of the untrimmed surface; false without one.
    bool CalcBoundingBox(ON_BoundingBox& box) const override;
    // The box of this face's mesh in the body's finest tessellation, where
    // there is one; otherwise CalcBoundingBox.
    bool CalcBoundingBoxFromProxyMesh(ON_BoundingBox& box) const override;
    // The core library's text for "Face" in the current language.
    std::wstring GetShapeName() const override;
    // Once per `done` set: moves the edges of every loop (with their vertices
    // and curves) and the surface, each shared part once per `done` set.
    // UV curves stay: they live in the surface's parameter plane. False when
    // a part could not be moved.
    bool Transform(const ON_Xform& xform, std::set<void*>& done) override;

    // The shape part, then copies of the loops and the surface through `map`
    // (parts shared in the source stay shared in the copy); false when one
    // cannot be copied.
    bool DeepCopy(boost::intrusive_ptr<VymFace> target, VyuDuplicateMap& map) const;

protected:
    VymFace();

    void Serialize(CArchive& ar) override;
    void OnFinishDeserialize() override;
    // The surface, then the loops in order.
    void OnTraverseChildren(VyaVisitor& visitor) const override;
    boost::intrusive_ptr<VymModelObject> OnDuplicate(VyuDuplicateMap& map,
                                                     boost::intrusive_ptr<VymModel> target) const override;
    // The body is the parent body; the surface and the loops follow.
    void OnParentIsChanged() const override;

private:
    friend class VymModel;
    friend class VymLoop;
    friend class VymSurface;

    VymMemberWrapper<LoopList> m_loops;
    VymMemberWrapper<boost::intrusive_ptr<VymSurface>> m_surface;
};

} // namespace Vy
