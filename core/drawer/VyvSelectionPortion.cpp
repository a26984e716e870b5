/*
 * Combines selection portions as ordered sets: the merges walk two ascending element vectors side
 * by side, and a reverse subtracts a portion's elements from what the shape offers. The templates
 * do the merging and ask the leaf class for an empty portion of its own class to fill, while the
 * reverses learn the shape's extent through OnMaxID or OnAllPairs. The operands are only read, and
 * a result is filled before it is handed out. A voxel slice portion takes its extent from the
 * slice or segment table it carries, not from the shape.
 */
#include "core/drawer/VyvSelectionPortion.h"

#include "core/model/VymMesh.h"
#include "core/model/VymPointSet.h"
#include "core/drawer/VyvMeshSelectionPortion.h"
#include "core/drawer/VyvPointSetSelectionPortion.h"
#include "core/drawer/VyvRasterImage3DSelectionPortion.h"
#include "mesh/VyaMesh.h"

#include <boost/multi_array.hpp>

#include <algorithm>
#include <iterator>
#include <stdexcept>

namespace Vy {

namespace {

const char* const kInvalidPortion = "invalid selection portion";

// Null when `other` is null or holds another element type. The test is on the element type, not on
// the leaf class.
template <class T>
const VyvSelectionPortionCommonImpl<T>* SameKind(const std::shared_ptr<const VyvSelectionPortion>& other)
{
    return dynamic_cast<const VyvSelectionPortionCommonImpl<T>*>(other.get());
}

// The reference points into the mesh's own primitive, so the caller must keep the shape alive
// while using it. A null shape fails the cast and throws like a shape of the wrong kind.
const VyaMesh& MeshPrimitiveOf(const boost::intrusive_ptr<const VymShape>& shape, const char* className)
{
    const auto* mesh = dynamic_cast<const VymMesh*>(shape.get());
    if (!mesh || !mesh->GetPrimitive())
        throw std::runtime_error(std::string("invalid ") + className);
    return *mesh->GetPrimitive();
}

std::size_t TriangleCount(const VyaMesh& mesh)
{
    auto indices = mesh.GetVertexIndexArray();
    return indices ? indices->size() : 0;
}

} // namespace

// ---- Common merges ------------------------------------------------------------------

template <class T>
bool VyvSelectionPortionCommonImpl<T>::IsEmpty(boost::intrusive_ptr<const VymShape>) const
{
    return m_elements.empty();
}

template <class T>
bool VyvSelectionPortionCommonImpl<T>::IsSame(std::shared_ptr<const VyvSelectionPortion> other) const
{
    if (other.get() == this)
        return true;
    const VyvSelectionPortionCommonImpl<T>* same = SameKind<T>(other);
    // Another element type is merely unequal here, whereas the merges below throw for it.
    return same && same->m_elements == m_elements;
}

template <class T>
std::shared_ptr<VyvSelectionPortion> VyvSelectionPortionCommonImpl<T>::SetUnion(
    std::shared_ptr<const VyvSelectionPortion> other) const
{
    const VyvSelectionPortionCommonImpl<T>* same = SameKind<T>(other);
    if (!same)
        throw std::runtime_error(kInvalidPortion);
    // The result takes its class from this portion, not from `other`. Both inputs must be
    // ascending and unique for the linear merge; {1,3} with {3,5} gives {1,3,5}, again ascending
    // and unique.
    std::shared_ptr<VyvSelectionPortionCommonImpl<T>> result = OnNewPortion();
    result->m_elements.reserve(m_elements.size() + same->m_elements.size());
    std::set_union(m_elements.begin(), m_elements.end(), same->m_elements.begin(), same->m_elements.end(),
                   std::back_inserter(result->m_elements));
    return result;
}

template <class T>
std::shared_ptr<VyvSelectionPortion> VyvSelectionPortionCommonImpl<T>::SetSymmetricDifference(
    std::shared_ptr<const VyvSelectionPortion> other) const
{
    const VyvSelectionPortionCommonImpl<T>* same = SameKind<T>(other);
    if (!same)
        throw std::runtime_error(kInvalidPortion);
    std::shared_ptr<VyvSelectionPortionCommonImpl<T>> result = OnNewPortion();
    result->m_elements.reserve(m_elements.size() + same->m_elements.size());
    // Keeps what exactly one side holds: {1,3} against {3,5} gives {1,5}. Equal operands give an
    // empty portion rather than null, so the caller has to test IsEmpty.
    std::set_symmetric_difference(m_elements.begin(), m_elements.end(), same->m_elements.begin(),
                                  same->m_elements.end(), std::back_inserter(result->m_elements));
    return result;
}

// The member templates are defined only in this source file and the header declares these
// instantiations extern, so another element type needs its own line here and there.
template class VyvSelectionPortionCommonImpl<unsigned>;
template class VyvSelectionPortionCommonImpl<PairSorted<unsigned>>;

// ---- Reverses -----------------------------------------------------------------------

std::shared_ptr<VyvSelectionPortion> VyvSelectionPortionUIntImpl::SetReverse(
    boost::intrusive_ptr<const VymShape> shape) const
{
    const std::size_t n = OnMaxID(shape);
    std::shared_ptr<VyvSelectionPortionCommonImpl<unsigned>> result = OnNewPortion();
    // The guard keeps the unsigned subtraction from wrapping when the portion has more elements
    // than the shape has ids. The figure is only a capacity hint.
    result->m_elements.reserve(n > m_elements.size() ? n - m_elements.size() : 0);
    auto it = m_elements.begin();
    for (std::size_t i = 0; i < n; ++i) {
        // One pass over both sequences, with `it` never moving back. For n = 5 and elements
        // {1,3,9} the ids 0, 2 and 4 are pushed; 9 lies beyond the shape and has no effect.
        while (it != m_elements.end() && *it < i)
            ++it;
        if (it == m_elements.end() || *it != i)
            result->m_elements.push_back(static_cast<unsigned>(i));
    }
    return result;
}

std::shared_ptr<VyvSelectionPortion> VyvSelectionPortionUIntPairImpl::SetReverse(
    boost::intrusive_ptr<const VymShape> shape) const
{
    // Called only for its check of the shape, which throws on the wrong kind; the count is not
    // used.
    OnMaxID(shape);
    const std::vector<PairSorted<unsigned>> all = OnAllPairs(shape);
    std::shared_ptr<VyvSelectionPortionCommonImpl<PairSorted<unsigned>>> result = OnNewPortion();
    // Needs both sequences in the order of PairSorted's operator<. A pair of the portion that the
    // shape does not have is ignored.
    std::set_difference(all.begin(), all.end(), m_elements.begin(), m_elements.end(),
                        std::back_inserter(result->m_elements));
    return result;
}

// ---- Mesh portions ------------------------------------------------------------------

std::shared_ptr<VyvSelectionPortionCommonImpl<unsigned>> VyvMeshSelectionTrianglePortion::OnNewPortion() const
{
    return std::make_shared<VyvMeshSelectionTrianglePortion>();
}

std::size_t VyvMeshSelectionTrianglePortion::OnMaxID(boost::intrusive_ptr<const VymShape> shape) const
{
    return TriangleCount(MeshPrimitiveOf(shape, "VyvMeshSelectionTrianglePortion"));
}

std::shared_ptr<VyvSelectionPortionCommonImpl<unsigned>> VyvMeshSelectionVertexPortion::OnNewPortion() const
{
    return std::make_shared<VyvMeshSelectionVertexPortion>();
}

std::size_t VyvMeshSelectionVertexPortion::OnMaxID(boost::intrusive_ptr<const VymShape> shape) const
{
    auto vertices = MeshPrimitiveOf(shape, "VyvMeshSelectionVertexPortion").GetVertexArray();
    return vertices ? vertices->size() : 0;
}

std::shared_ptr<VyvSelectionPortionCommonImpl<PairSorted<unsigned>>> VyvMeshSelectionEdgePortion::OnNewPortion()
    const
{
    return std::make_shared<VyvMeshSelectionEdgePortion>();
}

std::size_t VyvMeshSelectionEdgePortion::OnMaxID(boost::intrusive_ptr<const VymShape> shape) const
{
    return TriangleCount(MeshPrimitiveOf(shape, "VyvMeshSelectionEdgePortion"));
}

std::vector<PairSorted<unsigned>> VyvMeshSelectionEdgePortion::OnAllPairs(
    boost::intrusive_ptr<const VymShape> shape) const
{
    std::vector<PairSorted<unsigned>> edges;
    auto indices = MeshPrimitiveOf(shape, "VyvMeshSelectionEdgePortion").GetVertexIndexArray();
    if (!indices)
        return edges;
    edges.reserve(indices->size() * 3);
    // Each triangle gives the pairs (0,1), (1,2) and (2,0) of its corners. PairSorted puts the
    // smaller index first, so an edge shared by two triangles yields equal pairs whichever way
    // each one runs along it.
    for (const auto& t : *indices)
        for (int k = 0; k < 3; ++k)
            edges.emplace_back(static_cast<unsigned>(t[k]), static_cast<unsigned>(t[(k + 1) % 3]));
    // Sorting brings equal pairs together for unique and gives the order SetReverse relies on.
    // Triangles (0,1,2) and (2,1,3) produce six pairs, of which (1,2) occurs twice, leaving five
    // edges.
    std::sort(edges.begin(), edges.end());
    edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
    return edges;
}

// ---- Point sets ---------------------------------------------------------------------

std::shared_ptr<VyvSelectionPortionCommonImpl<unsigned>> VyvPointSetSelectionPortion::OnNewPortion() const
{
    return std::make_shared<VyvPointSetSelectionPortion>();
}

std::size_t VyvPointSetSelectionPortion::OnMaxID(boost::intrusive_ptr<const VymShape> shape) const
{
    const auto* pointSet = dynamic_cast<const VymPointSet*>(shape.get());
    if (!pointSet)
        throw std::runtime_error("invalid VyvPointSetSelectionPortion");
    return pointSet->GetPoints().size();
}

// ---- Voxel slices -------------------------------------------------------------------

VyvRasterImage3DSelectionPortion::SegmentTable::Range VyvRasterImage3DSelectionPortion::SegmentTable::FindCellRange(
    unsigned segmentId) const
{
    // The binary search needs the index ascending by segment. An unknown segment gives an empty
    // range at the end of the cells, so callers can loop over the result without a separate test.
    auto it = std::lower_bound(index.begin(), index.end(), segmentId,
                               [](const Entry& e, unsigned id) { return e.segment < id; });
    if (it == index.end() || it->segment != segmentId)
        return {cells.end(), cells.end()};
    return GetCellRange(static_cast<std::size_t>(it - index.begin()));
}

// An entry stores only where its cells begin; they end where the next entry's begin, or at the end
// of the cells for the last entry. With offsets 0, 4, 7 and nine cells, entry 1 covers [4,7) and
// entry 2 covers [7,9).
VyvRasterImage3DSelectionPortion::SegmentTable::Range VyvRasterImage3DSelectionPortion::SegmentTable::GetCellRange(
    std::size_t i) const
{
    // Offsets past the end of the cells are cut there.
    const auto at = [this](std::size_t k) {
        return k < index.size() ? cells.begin() + std::min<std::size_t>(index[k].offset, cells.size()) : cells.end();
    };
    return {at(i), at(i + 1)};
}

VyvRasterImage3DSelectionPortion::VyvRasterImage3DSelectionPortion() = default;
VyvRasterImage3DSelectionPortion::~VyvRasterImage3DSelectionPortion() = default;
VyvRasterImage3DSelectionPortion::VyvRasterImage3DSelectionPortion(const VyvRasterImage3DSelectionPortion&) = default;
VyvRasterImage3DSelectionPortion& VyvRasterImage3DSelectionPortion::operator=(
    const VyvRasterImage3DSelectionPortion&) = default;

std::shared_ptr<VyvSelectionPortionCommonImpl<unsigned>> VyvRasterImage3DSelectionPortion::OnNewPortion() const
{
    auto portion = std::make_shared<VyvRasterImage3DSelectionPortion>();
    // The merge results need this context as well: without the slice ids OnMaxID would throw, and
    // without the segment table a reverse would count cells instead of segments.
    portion->m_plane = m_plane;
    portion->m_pSliceIds = m_pSliceIds;
    portion->m_pSegmentTable = m_pSegmentTable;
    return portion;
}

std::size_t VyvRasterImage3DSelectionPortion::OnMaxID(boost::intrusive_ptr<const VymShape>) const
{
    if (!m_pSliceIds)
        throw std::runtime_error("invalid VyvRasterImage3DSelectionPortion");
    // With a segment table the elements are segments, so this is how many there are, not a bound
    // on their ids; SetReverse therefore does not count up to it.
    if (m_pSegmentTable)
        return m_pSegmentTable->index.size();
    // Every cell of the slice: a cell's id is its row-major position.
    return m_pSliceIds->num_elements();
}

std::shared_ptr<VyvSelectionPortion> VyvRasterImage3DSelectionPortion::SetReverse(
    boost::intrusive_ptr<const VymShape> shape) const
{
    if (!m_pSegmentTable)
        return VyvSelectionPortionUIntImpl::SetReverse(shape);
    // Segment ids may have gaps, so the complement is taken within the ids the table lists. With
    // segments 2, 5, 9 and the portion {5} the result is {2,9}, where counting from 0 would name
    // segments that do not exist. The ids come out ascending because the index is, as
    // set_difference requires.
    std::vector<unsigned> segments;
    segments.reserve(m_pSegmentTable->index.size());
    for (const SegmentTable::Entry& entry : m_pSegmentTable->index)
        segments.push_back(entry.segment);
    std::shared_ptr<VyvSelectionPortionCommonImpl<unsigned>> result = OnNewPortion();
    std::set_difference(segments.begin(), segments.end(), m_elements.begin(), m_elements.end(),
                        std::back_inserter(result->m_elements));
    return result;
}

} // namespace Vy
