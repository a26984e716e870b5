/*
 * Collects the primitives that exist and lets their number decide the answer: null, the shared
 * primitive or a merged one.
 */
#include "core/model/MergeMeshShapes.h"

#include "core/model/VymMesh.h"
#include "mesh/VyaMeshPrimitive.h"

namespace Vy {

boost::intrusive_ptr<VyaMeshPrimitive>
MergeMeshShapePrimitives(const std::vector<boost::intrusive_ptr<VymMesh>>& shapes)
{
    std::vector<boost::intrusive_ptr<const VyaMeshPrimitive>> sources;
    for (const auto& shape : shapes)
        if (shape && shape->GetPrimitive())
            sources.push_back(shape->GetPrimitive());
    if (sources.empty())
        return nullptr;
    // The list holds const pointers for Merge, so const is cast away to return the shape's own
    // primitive.
    if (sources.size() == 1)
        return boost::const_pointer_cast<VyaMeshPrimitive>(sources.front());
    boost::intrusive_ptr<VyaMeshPrimitive> merged(new VyaMeshPrimitive);
    VyaMeshPrimitive::Merge(merged, sources, nullptr, nullptr, nullptr);
    return merged;
}

} // namespace Vy
