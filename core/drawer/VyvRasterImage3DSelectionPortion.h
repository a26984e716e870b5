// VyvRasterImage3DSelectionPortion: the selected cells of a displayed voxel
// slice, or the selected segments when a segment table is attached.
//
// The slice ids give the linear voxel index behind each cell (A x B cells;
// cell id = row-major position in the array). New portions made from this one
// share the slice ids and the segment table and copy the plane. The reverse
// is every cell id below A x B that is not selected, or, with a segment
// table, every segment of the table that is not selected. Without slice ids
// a reverse throws std::runtime_error "invalid VyvRasterImage3DSelectionPortion".
// See VyvSelectionPortion.h.
#pragma once

#include "core/model/VyuLimitPlane.h"
#include "core/drawer/VyvSelectionPortion.h"

namespace boost {
template <typename T, std::size_t NumDims, typename Allocator>
class multi_array;
}

namespace Vy {

class VyvRasterImage3DSelectionPortion : public VyvSelectionPortionUIntImpl
{
public:
    using SliceIds = boost::multi_array<std::uint64_t, 2, std::allocator<std::uint64_t>>;

    // Cell ids grouped by segment, and (segment id, offset into cells) records
    // in ascending order of segment id.
    struct SegmentTable {
        struct Entry {
            std::uint32_t segment = 0;
            std::uint32_t offset = 0;
        };
        using Range = std::pair<std::vector<std::uint32_t>::const_iterator, std::vector<std::uint32_t>::const_iterator>;

        std::vector<std::uint32_t> cells;
        std::vector<Entry> index;

        // The cells of a segment; empty at the end of cells when it is absent.
        Range FindCellRange(unsigned segmentId) const;
        // The cells of index record i (empty at the end for i past the end).
        Range GetCellRange(std::size_t i) const;
    };

    VyvRasterImage3DSelectionPortion();
    ~VyvRasterImage3DSelectionPortion() override;
    VyvRasterImage3DSelectionPortion(const VyvRasterImage3DSelectionPortion&);
    VyvRasterImage3DSelectionPortion& operator=(const VyvRasterImage3DSelectionPortion&);

    std::shared_ptr<VyvSelectionPortion> SetReverse(boost::intrusive_ptr<const VymShape> shape) const override;

    VyuLimitPlane m_plane;
    std::shared_ptr<SliceIds> m_pSliceIds;
    std::shared_ptr<SegmentTable> m_pSegmentTable;
    std::vector<VyvVboHolder> m_vboPerElement;

protected:
    std::shared_ptr<VyvSelectionPortionCommonImpl<unsigned>> OnNewPortion() const override;
    // Segments in the table, else the cell count of the slice.
    std::size_t OnMaxID(boost::intrusive_ptr<const VymShape> shape) const override;
};

} // namespace Vy
