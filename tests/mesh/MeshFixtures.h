/*
 * Builders and accessors that keep mesh tests short. Points and index triples are passed by value
 * and moved into shared arrays, so a mesh never aliases the caller's lists. An index array is a
 * variant holding either one index per triangle or one triple per triangle; one pair of helpers
 * builds each form and the other pair reads it back.
 */
#pragma once
// Small meshes the mesh tests build on.

#include <initializer_list>
#include <memory>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "mesh/VyaMesh.h"

namespace Vy::Test {

using TI = VyaMeshPrimitive::TriangleIndex;

inline boost::intrusive_ptr<VyaMesh> MakeMesh(std::vector<ON_3dPoint> points, std::vector<TI> triangles)
{
    boost::intrusive_ptr<VyaMesh> mesh(new VyaMesh);
    mesh->SetVertexArray(std::make_shared<VyaMeshPrimitive::VertexArray>(std::move(points)));
    mesh->SetVertexIndexArray(std::make_shared<VyaMeshPrimitive::TriangleIndexArray>(std::move(triangles)));
    return mesh;
}

// The unit cube [0,1]^3 as 8 vertices and 12 triangles ordered
// counter-clockwise seen from outside.
inline boost::intrusive_ptr<VyaMesh> MakeUnitCube()
{
    // The order of each triple sets its facing: {0, 2, 1} gives (1,1,0) x (1,0,0) = (0,0,-1),
    // which points out of the bottom.
    return MakeMesh({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}},
                    {{0, 2, 1}, {0, 3, 2}, {0, 1, 5}, {0, 5, 4}, {1, 2, 6}, {1, 6, 5},
                     {2, 3, 6}, {6, 3, 7}, {0, 4, 3}, {3, 4, 7}, {4, 5, 6}, {4, 6, 7}});
}

inline std::shared_ptr<VyaMeshPrimitive::IndexArray> PerTriangle(std::vector<size_t> list)
{
    return std::make_shared<VyaMeshPrimitive::IndexArray>(std::in_place_index<VyaMeshPrimitive::kPerTriangle>,
                                                         std::move(list));
}

inline std::shared_ptr<VyaMeshPrimitive::IndexArray> PerCorner(std::vector<TI> list)
{
    return std::make_shared<VyaMeshPrimitive::IndexArray>(std::in_place_index<VyaMeshPrimitive::kPerCorner>,
                                                         std::move(list));
}

inline const std::vector<size_t>& PerTriangleList(const VyaMeshPrimitive::IndexArray& a)
{
    // Throws std::bad_variant_access if the array holds triples, so a test also checks the form.
    // The reference lives only as long as the array.
    return std::get<VyaMeshPrimitive::kPerTriangle>(a);
}

inline const std::vector<TI>& PerCornerList(const VyaMeshPrimitive::IndexArray& a)
{
    return std::get<VyaMeshPrimitive::kPerCorner>(a);
}

} // namespace Vy::Test
