#pragma once
// Checks of a tessellated solid: whether its triangles close a consistently
// oriented surface, and the volume they enclose.

#include <map>
#include <sstream>
#include <string>
#include <utility>

#include "mesh/VyaMeshPrimitive.h"
#include "platform/opennurbs/ON_Point.h"

namespace Vy::Test {

// Problems of a closed, consistently oriented triangle mesh, one per line:
// every directed side must be matched by exactly one side running the
// other way.
inline std::string ClosedMeshProblems(const VyaMeshPrimitive::TriangleIndexArray& triangles)
{
    std::map<std::pair<size_t, size_t>, int> sides;
    for (const auto& t : triangles)
        for (size_t k = 0; k < 3; ++k)
            ++sides[{t[k], t[(k + 1) % 3]}];
    std::ostringstream out;
    size_t reported = 0;
    for (const auto& [side, count] : sides)
    {
        const auto back = sides.find({side.second, side.first});
        const int opposite = back == sides.end() ? 0 : back->second;
        if ((count != 1 || opposite != 1) && reported++ < 10)
            out << side.first << "->" << side.second << " x" << count << ", back x" << opposite << "\n";
    }
    return out.str();
}

// The volume enclosed, positive when the triangles face out.
inline double SignedVolume(const VyaMeshPrimitive::VertexArray& points,
                           const VyaMeshPrimitive::TriangleIndexArray& triangles)
{
    double volume = 0.0;
    for (const auto& t : triangles)
    {
        const ON_3dVector a(points.at(t[0])), b(points.at(t[1])), c(points.at(t[2]));
        volume += a * ON_CrossProduct(b, c) / 6.0;
    }
    return volume;
}

} // namespace Vy::Test
