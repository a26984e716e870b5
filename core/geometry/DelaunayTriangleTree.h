#pragma once
// The point-location history of the Delaunay triangulator, as far as the
// records that hold a tree need to know it: a tree is one root node. Surface
// patches of the tessellation (Tessellator::Patch) each hold two of them.
// Nodes belong to the triangulator's factory that made them.

namespace Vy::DelaunayTriangulator {

struct TriangleNode;

struct TriangleTree
{
    TriangleNode* m_pRoot = nullptr;
};

} // namespace Vy::DelaunayTriangulator
