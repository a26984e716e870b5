#pragma once
// Showing selection records (the mesh defect finders' edge marks) in a view:
// DrawSelectedElementTool draws its records in red over the model, without
// the depth test so that the marks show through the surfaces in front, until
// another tool replaces it in the view. It reacts to no input. A record whose
// shape no longer hangs under its model's root instance (removed from its
// body, its body detached, or the shape out of any model), or whose mesh
// changed after the tool was made (its marks name vertices by number, which
// an edit renumbers), is dropped at the next drawing for good.
//
// User-interface thread only.

#include <memory>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "core/view/VycTool.h"
#include "core/drawer/VyvSelectionInfo.h"

namespace Vy {
class VymInstance;
class VymShape;
class VyvView;
} // namespace Vy

class DrawSelectedElementTool : public Vy::VycTool
{
public:
    explicit DrawSelectedElementTool(std::vector<Vy::VyvSelectionInfo> records);
    ~DrawSelectedElementTool() override;
    DrawSelectedElementTool(const DrawSelectedElementTool&) = delete;
    DrawSelectedElementTool& operator=(const DrawSelectedElementTool&) = delete;

    void OnDraw(Vy::VyvRenderingContext* context) override;

    const std::vector<Vy::VyvSelectionInfo>& GetRecords() const { return m_records; }

private:
    std::vector<Vy::VyvSelectionInfo> m_records;
    // Per record: its mesh's change count when the tool was made (0 for a
    // shape that is not a mesh).
    std::vector<unsigned> m_meshChanges;
};

// Makes a DrawSelectedElementTool of a copy of the records the view's current
// tool (replacing it; an empty list removes earlier marks) and invalidates the
// view's whole client area.
void ShowSelectedElements(Vy::VyvView* view, std::vector<Vy::VyvSelectionInfo> records);

// The instance at the top of the assembly tree above an instance: up through
// each parent assembly's first parent instance.
boost::intrusive_ptr<Vy::VymInstance> GetTopInstance(boost::intrusive_ptr<Vy::VymInstance> instance);
// The top instance above the first parent instance of the shape's body; null
// when the shape has no body or the body no parent instance.
boost::intrusive_ptr<Vy::VymInstance> GetTopInstanceOfShape(boost::intrusive_ptr<Vy::VymShape> shape);
