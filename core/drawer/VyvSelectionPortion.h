// VyvSelectionPortion: which sub-elements of one shape are selected
// (triangles, edges or vertices of a mesh, points of a point set, cells or
// segments of a voxel slice).
//
// Portions behave as immutable sets: union, symmetric difference and reverse
// (the complement within the shape) return a new portion of the class of the
// portion they are called on and never change it, so records may share a
// portion. Elements are kept in ascending order without duplicates; whoever
// fills a new portion sorts and de-duplicates first. The buffer caches
// (m_vboAll, m_vboScreened and its stamp) belong to the model drawer, which
// fills and reads them when it draws the selection; copies share them.
//
// Class tree: VyvSelectionPortion <- VyvSelectionPortionCommonImpl<T> (the
// element vector and the merges) <- VyvSelectionPortionUIntImpl (unsigned
// elements, reverse by counting 0..OnMaxID-1) and VyvSelectionPortionUIntPairImpl
// (sorted vertex pairs, reverse within the shape's own pairs) <- the leaf
// classes of VyvMeshSelectionPortion.h, VyvPointSetSelectionPortion.h and
// VyvRasterImage3DSelectionPortion.h.
//
// Exceptions: combining two portions of different element types throws
// std::runtime_error "invalid selection portion"; a reverse on a shape of the
// wrong kind throws the portion's own message ("invalid <class name>").
// Any thread may read a portion nobody changes.
#pragma once

#include "core/model/VymIntrusivePtr.h"
#include "core/render/VyvVboHeader.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace Vy {

class VyvSelectionPortion
{
public:
    virtual ~VyvSelectionPortion() = default;

    virtual bool IsEmpty(boost::intrusive_ptr<const VymShape> shape) const = 0;
    // This very object, or the same element type with equal elements.
    virtual bool IsSame(std::shared_ptr<const VyvSelectionPortion> other) const = 0;
    // The count above which the drawer draws the selection from m_vboAll.
    virtual std::size_t GetMinimumCountToUseVbo() const { return 1024; }
    virtual std::shared_ptr<VyvSelectionPortion> SetUnion(std::shared_ptr<const VyvSelectionPortion> other) const = 0;
    virtual std::shared_ptr<VyvSelectionPortion> SetSymmetricDifference(
        std::shared_ptr<const VyvSelectionPortion> other) const = 0;
    // The elements of the shape that this portion does not hold.
    virtual std::shared_ptr<VyvSelectionPortion> SetReverse(boost::intrusive_ptr<const VymShape> shape) const = 0;

    VyvVboHolder m_vboAll;
    VyvVboHolder m_vboScreened;
    std::uint64_t m_nScreenedStamp = 0;

protected:
    VyvSelectionPortion() = default;
    VyvSelectionPortion(const VyvSelectionPortion&) = default;
    VyvSelectionPortion& operator=(const VyvSelectionPortion&) = default;
};

// A pair of unsigned values kept with first <= second (an edge as two vertex
// indices); ordered lexicographically.
template <class T>
struct PairSorted {
    T first{};
    T second{};

    PairSorted() = default;
    PairSorted(T a, T b) : first(a < b ? a : b), second(a < b ? b : a) {}
    bool operator==(const PairSorted& o) const { return first == o.first && second == o.second; }
    bool operator!=(const PairSorted& o) const { return !(*this == o); }
    bool operator<(const PairSorted& o) const
    {
        return first < o.first || (first == o.first && second < o.second);
    }
};

template <class T>
class VyvSelectionPortionCommonImpl : public VyvSelectionPortion
{
public:
    using Element = T;

    bool IsEmpty(boost::intrusive_ptr<const VymShape> shape) const override;
    bool IsSame(std::shared_ptr<const VyvSelectionPortion> other) const override;
    std::shared_ptr<VyvSelectionPortion> SetUnion(std::shared_ptr<const VyvSelectionPortion> other) const override;
    std::shared_ptr<VyvSelectionPortion> SetSymmetricDifference(
        std::shared_ptr<const VyvSelectionPortion> other) const override;

    // Ascending, without duplicates.
    std::vector<T> m_elements;

protected:
    // A new empty portion of this portion's class (sharing what the class
    // shares between portions).
    virtual std::shared_ptr<VyvSelectionPortionCommonImpl<T>> OnNewPortion() const = 0;
};

extern template class VyvSelectionPortionCommonImpl<unsigned>;
extern template class VyvSelectionPortionCommonImpl<PairSorted<unsigned>>;

// Unsigned elements 0..OnMaxID-1; the reverse is every id below OnMaxID that
// the portion lacks.
class VyvSelectionPortionUIntImpl : public VyvSelectionPortionCommonImpl<unsigned>
{
public:
    std::shared_ptr<VyvSelectionPortion> SetReverse(boost::intrusive_ptr<const VymShape> shape) const override;

protected:
    virtual std::size_t OnMaxID(boost::intrusive_ptr<const VymShape> shape) const = 0;
};

// Sorted vertex pairs; the reverse is every pair of the shape (OnAllPairs,
// ascending and unique) that the portion lacks.
class VyvSelectionPortionUIntPairImpl : public VyvSelectionPortionCommonImpl<PairSorted<unsigned>>
{
public:
    std::shared_ptr<VyvSelectionPortion> SetReverse(boost::intrusive_ptr<const VymShape> shape) const override;

protected:
    // Checks the shape's kind (throws the class's message) and gives its
    // element count.
    virtual std::size_t OnMaxID(boost::intrusive_ptr<const VymShape> shape) const = 0;
    virtual std::vector<PairSorted<unsigned>> OnAllPairs(boost::intrusive_ptr<const VymShape> shape) const = 0;
};

} // namespace Vy
