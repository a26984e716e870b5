// Selection portion of the points of a point set (VymPointSet and derived
// classes); reversing on another kind of shape throws std::runtime_error
// "invalid VyvPointSetSelectionPortion". See VyvSelectionPortion.h.
#pragma once

#include "core/drawer/VyvSelectionPortion.h"

namespace Vy {

class VyvPointSetSelectionPortion : public VyvSelectionPortionUIntImpl
{
public:
    std::vector<VyvVboHolder> m_vboAllBatches;
    std::vector<VyvVboHolder> m_vboScreenedBatches;

protected:
    std::shared_ptr<VyvSelectionPortionCommonImpl<unsigned>> OnNewPortion() const override;
    // The point count.
    std::size_t OnMaxID(boost::intrusive_ptr<const VymShape> shape) const override;
};

} // namespace Vy
