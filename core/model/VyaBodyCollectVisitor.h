// VyaBodyCollectVisitor: a model walk (VymObject::Traverse) that lists every
// body together with the path of instances that leads to it. A body reached
// through several instance paths gives one entry per path. With visible-only
// set, a hidden instance is not entered (its whole tree is skipped). Bodies
// are not descended into. One walk on one thread at a time.
#pragma once

#include "core/model/VyaVisitor.h"

#include <boost/intrusive_ptr.hpp>

#include <utility>
#include <vector>

namespace Vy {

class VymBody;
class VymInstance;

class VyaBodyCollectVisitor : public VyaVisitor
{
public:
    using InstancePath = std::vector<VymInstance*>;
    using Entry = std::pair<boost::intrusive_ptr<VymBody>, InstancePath>;

    // Appends to `out`, which must outlive the walk.
    VyaBodyCollectVisitor(bool visibleOnly, std::vector<Entry>& out) : m_bVisibleOnly(visibleOnly), m_pOut(&out) {}
    virtual ~VyaBodyCollectVisitor() = default;

    bool Visit(boost::intrusive_ptr<VymObject> object) override;
    void PostVisit(boost::intrusive_ptr<VymObject> object) override;

private:
    bool m_bVisibleOnly;
    InstancePath m_path;
    std::vector<Entry>* m_pOut;
};

} // namespace Vy
