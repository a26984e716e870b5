#pragma once
// PlaneSymbol: a finite plane shown in a model: a rectangle centred on its
// plane's origin, spanning the width along the plane's x axis and the height
// along its y axis, with an optional point-set segment whose palette colour
// it takes and a count of inner grid lines the drawer adds.
//
// The plane, the grid line count and the segment live only in memory: the
// record is the VymShape record alone, so a symbol read back from a document
// has the world XY plane, width and height 0, no grid lines and no segment
// (the plane import places them again). A duplicate copies the shape part and
// the plane, not the grid lines or the segment. Model transforms leave a
// symbol where it is (Transform answers false).
//
// Not thread-safe (the model is used by one thread at a time).

#include <cstdint>
#include <set>
#include <string>

#include <boost/optional.hpp>

#include "core/model/VymMemberWrapper.h"
#include "core/model/VymShape.h"
#include "core/model/VyuLimitPlane.h"

namespace Vy {

// The version of the shape records these symbols write (name and visibility
// included), which a symbol read first stands for.
constexpr unsigned kCurrentShapeSchema = 16;

class PlaneSymbol;
void intrusive_ptr_add_ref(const PlaneSymbol* object);
void intrusive_ptr_release(const PlaneSymbol* object);

class PlaneSymbol : public VymShape
{
    DECLARE_SERIAL(PlaneSymbol)

public:
    ~PlaneSymbol() override;

    const VyuLimitPlane& GetPlane() const { return m_plane.Get(); }
    void SetPlane(const VyuLimitPlane& plane);

    uint64_t GetGridLineCount() const { return m_nGridLineCount.Get(); }
    void SetGridLineCount(uint64_t count);

    boost::optional<uint16_t> GetSegmentId() const { return m_segmentId.Get(); }
    // An empty argument clears the segment.
    void SetSegmentId(const boost::optional<uint16_t>& id);

    // The box of the four corners; always true (a symbol without size gives
    // the one-point box at its origin).
    bool CalcBoundingBox(ON_BoundingBox& box) const override;
    // "Plane".
    std::wstring GetShapeName() const override;
    // A symbol stays where it is: false, nothing changes.
    bool Transform(const ON_Xform& xform, std::set<void*>& done) override;

    // The shape part, then the plane; the result of the shape part.
    bool DeepCopy(boost::intrusive_ptr<PlaneSymbol> target, VyuDuplicateMap& map) const;

protected:
    PlaneSymbol();

    void Serialize(CArchive& ar) override;

    void OnTraverseChildren(VyaVisitor& visitor) const override;
    boost::intrusive_ptr<VymModelObject> OnDuplicate(VyuDuplicateMap& map,
                                                     boost::intrusive_ptr<VymModel> target) const override;

private:
    friend class VymModel;

    VymMemberWrapper<VyuLimitPlane> m_plane;
    VymMemberWrapper<uint64_t> m_nGridLineCount;
    VymMemberWrapper<boost::optional<uint16_t>> m_segmentId;
};

} // namespace Vy
