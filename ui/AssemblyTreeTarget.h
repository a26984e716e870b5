// AssemblyTreeTarget: what the assembly palette shows and does for one
// model. It names the model, gives the palette's title, the items' names and
// pictures, and tessellates the model when visibilities change; each child
// frame keeps one for the model of its view and hands it to the palette's
// tree when it becomes active.
//
// While the target is on a tree, its two maps say which instance each tree
// item shows and which items show each instance (an instance under a
// shared assembly is shown more than once); the tree fills and clears them.
// Off the tree the maps are empty and the target keeps only the instances
// whose items were expanded when it was taken off.
//
// The default OnTessellate tessellates the visible B-rep bodies with the
// target's option (nothing without a model or an option): a stop by the user
// is accepted quietly, any other failure is shown in a message box and the
// palette goes on.
//
// Copies share the model and the option and copy the maps and the set.
// User-interface thread only.
#pragma once

#include "ui/AssemblyTree.h"

#include <boost/intrusive_ptr.hpp>

#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>

namespace Vy {
class VymInstance;
class VymModel;
} // namespace Vy

namespace VyUI {

class AssemblyTreeTarget {
public:
    // The tolerances of B-rep tessellation, from the program's settings.
    struct TessellateOption {
        double m_dDistTol = 0.0;
        double m_dCreaseAngle = 0.0;   // radians
        double m_dCircleDivTol = 0.0;
    };

    explicit AssemblyTreeTarget(boost::intrusive_ptr<Vy::VymModel> model);
    AssemblyTreeTarget(const AssemblyTreeTarget& other);
    AssemblyTreeTarget& operator=(const AssemblyTreeTarget& other);
    virtual ~AssemblyTreeTarget();

    void SetTessellateOption(std::shared_ptr<const TessellateOption> option);

    boost::intrusive_ptr<Vy::VymModel> GetModel() const { return m_pModel; }

protected:
    // The palette's title: the model's name.
    virtual std::wstring OnGetTitleName() const;
    // An item's text: the instance's name.
    virtual std::wstring OnGetItemName(boost::intrusive_ptr<const Vy::VymInstance> instance) const;
    // An item's picture: the solid cube.
    virtual AssemblyTree::ItemType OnGetItemType(boost::intrusive_ptr<const Vy::VymInstance> instance) const;
    // Tessellates the model's visible B-rep bodies (see above).
    virtual void OnTessellate();

private:
    friend class AssemblyTree;

    using InstancePtr = boost::intrusive_ptr<Vy::VymInstance>;

    boost::intrusive_ptr<Vy::VymModel> m_pModel;
    std::shared_ptr<const TessellateOption> m_pTessellateOption;
    std::map<HTREEITEM, InstancePtr> m_mapItemToInstance;
    std::map<InstancePtr, std::list<HTREEITEM>> m_mapInstanceToItems;
    std::set<InstancePtr> m_setExpandedInstance;
};

} // namespace VyUI
