/*
 * Keeps a voxel shape's data in one shared octree store and answers questions about it. Reads go
 * through the member wrapper to the current store, so sizes, leaf counts and label support follow
 * whichever store is installed. Writers either take modifiable access, which raises the change
 * counts, or swap in a whole new store, which also resets the placement. Callers holding only a
 * VymIVoxel learn the supported value types from a stateless table that looks at the shape it is
 * given.
 */
#include "core/voxel/VymOctree.h"

#include <stdexcept>

#include "core/model/VymModel.h"

namespace Vy {

IMPLEMENT_SERIAL(VymOctree, VymIVoxel, VERSIONABLE_SCHEMA | 16)

VY_IMPLEMENT_MODEL_REFCOUNT(VymOctree)

namespace {

constexpr const char* kUseGetOctreeVoxel = "Use GetOctreeVoxel()";

using OctreeTable = VymIVoxel::type_check_t<VymOctree, VymIVoxel>;

// Whether the shape is an octree whose store's leaves carry labels.
bool HasLabels(const VymIVoxel& voxel)
{
    const auto* octree = dynamic_cast<const VymOctree*>(&voxel);
    if (!octree)
        return false;
    const boost::any& leaves = octree->GetOctreeVoxel()->GetLeaves();
    // The pointer form of any_cast gives null on a type mismatch instead of throwing, so any other
    // leaf vector simply yields false.
    return boost::any_cast<std::vector<OctreeLeafSegmentType>>(&leaves) ||
           boost::any_cast<std::vector<OctreeLeafCellType>>(&leaves);
}

// Volume values of an octree are floats, whatever the store holds.
bool IsOctree(const VymIVoxel& voxel)
{
    return dynamic_cast<const VymOctree*>(&voxel) != nullptr;
}

} // namespace

bool OctreeTable::is_volume(const VymIVoxel&, const ON_3dVector&) const { return false; }
bool OctreeTable::is_volume(const VymIVoxel&, const ON_3fVector&) const { return false; }
bool OctreeTable::is_volume(const VymIVoxel&, const double&) const { return false; }
// The tag's value is ignored; its static type alone picks the overload.
bool OctreeTable::is_volume(const VymIVoxel& voxel, const float&) const { return IsOctree(voxel); }
bool OctreeTable::is_volume(const VymIVoxel&, const unsigned int&) const { return false; }
bool OctreeTable::is_volume(const VymIVoxel&, const unsigned short&) const { return false; }
bool OctreeTable::is_volume(const VymIVoxel&, const short&) const { return false; }
bool OctreeTable::is_volume(const VymIVoxel&, const unsigned char&) const { return false; }
bool OctreeTable::is_volume(const VymIVoxel&, const char&) const { return false; }

bool OctreeTable::is_segment(const VymIVoxel&, const ON_3dVector&) const { return false; }
bool OctreeTable::is_segment(const VymIVoxel&, const ON_3fVector&) const { return false; }
bool OctreeTable::is_segment(const VymIVoxel&, const double&) const { return false; }
bool OctreeTable::is_segment(const VymIVoxel&, const float&) const { return false; }
bool OctreeTable::is_segment(const VymIVoxel&, const unsigned int&) const { return false; }
// Tested anew on each call, so the answer can turn false once SetOctreeVoxel installs base leaves.
bool OctreeTable::is_segment(const VymIVoxel& voxel, const unsigned short&) const { return HasLabels(voxel); }
bool OctreeTable::is_segment(const VymIVoxel&, const short&) const { return false; }
bool OctreeTable::is_segment(const VymIVoxel&, const unsigned char&) const { return false; }
bool OctreeTable::is_segment(const VymIVoxel&, const char&) const { return false; }

// Starting with an empty store rather than none lets the getters dereference it without a null
// check.
VymOctree::VymOctree()
    : m_octree(this, VyaOctreeVoxel::New<OctreeLeafBaseType>(Stored::OctreeParamter(), {}))
{
}

VymOctree::~VymOctree() = default;

std::shared_ptr<VyaOctreeVoxel> VymOctree::GetModifiableOctreeVoxel(bool volume, bool segment)
{
    if (!volume && !segment)
        throw std::runtime_error(kUseGetOctreeVoxel);
    // Counts rise before the wrapper is asked for access, so code reached by its notice reads the
    // new values. From 0 and 0, (true, false) gives 1 and 0.
    if (volume)
        ++m_volumeChangedCount;
    if (segment)
        ++m_segmentChangedCount;
    return m_octree.GetModifiable();
}

void VymOctree::SetOctreeVoxel(const Stored::OctreeParamter& parameter, const std::vector<Stored::Octant>& octants)
{
    std::shared_ptr<VyaOctreeVoxel> store = VyaOctreeVoxel::New<OctreeLeafBaseType>(parameter, octants);
    const std::array<ON_3dVector, 3> vectors = store->GetVectors();
    m_octree.Set(store);
    // Until both calls finish, the new store is paired with the old origin or axes.
    SetOrigin(ON_3dPoint(0.0, 0.0, 0.0));
    SetVectors(vectors[0], vectors[1], vectors[2]);
}

unsigned VymOctree::GetLeafSize() const
{
    return m_octree.Get()->GetLeafSize();
}

std::array<size_t, 3> VymOctree::VoxelShape() const
{
    const VyaOctreeVoxel& store = *m_octree.Get();
    return store.VoxelShape(store.DepthMax());
}

const VymIVoxel::type_check_t<VymIVoxel, VymIVoxel::empty_class>& VymOctree::get_type_check() const
{
    // One table serves all octrees, because each query receives the shape as an argument.
    static const OctreeTable table;
    return table;
}

std::wstring VymOctree::GetShapeName() const
{
    return L"Octree";
}

bool VymOctree::DeepCopy(boost::intrusive_ptr<VymOctree> target, VyuDuplicateMap& map) const
{
    VymIVoxel::DeepCopy(target, map);
    return false;
}

} // namespace Vy
