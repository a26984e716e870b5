// Selection portions of mesh shapes (VymMesh and derived classes): triangles,
// vertices, and triangle edges as sorted vertex pairs. Reversing on a shape
// that is not a mesh throws std::runtime_error "invalid <class name>". The
// triangle portion keeps one buffer cache per drawing block of the shape for
// the drawer. See VyvSelectionPortion.h.
#pragma once

#include "core/drawer/VyvSelectionPortion.h"

namespace Vy {

class VyvMeshSelectionTrianglePortion : public VyvSelectionPortionUIntImpl
{
public:
    std::size_t GetMinimumCountToUseVbo() const override { return 341; }

    std::vector<VyvVboHolder> m_vboAllBatches;
    std::vector<VyvVboHolder> m_vboScreenedBatches;

protected:
    std::shared_ptr<VyvSelectionPortionCommonImpl<unsigned>> OnNewPortion() const override;
    // The mesh's triangle count.
    std::size_t OnMaxID(boost::intrusive_ptr<const VymShape> shape) const override;
};

class VyvMeshSelectionVertexPortion : public VyvSelectionPortionUIntImpl
{
public:
    std::size_t GetMinimumCountToUseVbo() const override { return 512; }

protected:
    std::shared_ptr<VyvSelectionPortionCommonImpl<unsigned>> OnNewPortion() const override;
    // The mesh's vertex count.
    std::size_t OnMaxID(boost::intrusive_ptr<const VymShape> shape) const override;
};

// The reverse of an edge portion holds the mesh's own edges that the portion
// lacks.
class VyvMeshSelectionEdgePortion : public VyvSelectionPortionUIntPairImpl
{
public:
    std::size_t GetMinimumCountToUseVbo() const override { return 512; }

protected:
    std::shared_ptr<VyvSelectionPortionCommonImpl<PairSorted<unsigned>>> OnNewPortion() const override;
    // The mesh's triangle count.
    std::size_t OnMaxID(boost::intrusive_ptr<const VymShape> shape) const override;
    std::vector<PairSorted<unsigned>> OnAllPairs(boost::intrusive_ptr<const VymShape> shape) const override;
};

} // namespace Vy
