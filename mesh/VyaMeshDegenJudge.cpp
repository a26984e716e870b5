/*
 * Decides which triangles, corners and vertex records drop out of a mesh, and renumbers the
 * triangles that stay. The table is filled first, by SetDegenTriangles or by a mode 0 pass over
 * the vertex indices, and the other overloads then read it. The triangle and corner overloads
 * advance the same cursor, so ResetIndex must run between arrays.
 */
#include "mesh/VyaMeshDegenJudge.h"

#include <algorithm>

namespace Vy {

VyaMeshDegenJudge::VyaMeshDegenJudge(size_t triangleCount) : m_table(triangleCount, -1) {}

VyaMeshDegenJudge::~VyaMeshDegenJudge() = default;

void VyaMeshDegenJudge::SetMode(EMode mode)
{
    m_eMode = mode;
}

void VyaMeshDegenJudge::SetDegenTriangles(const std::vector<size_t>& triangles)
{
    std::vector<size_t> removed = triangles;
    std::sort(removed.begin(), removed.end());
    // A repeat would hold the cursor on a value already passed, and later removals would be
    // missed. With five triangles, {3, 1, 3} becomes {1, 3} and the table 0, -1, 1, -1, 2.
    removed.erase(std::unique(removed.begin(), removed.end()), removed.end());

    auto cursor = removed.begin();
    int32_t next = 0;
    for (size_t i = 0; i < m_table.size(); ++i)
    {
        if (cursor != removed.end() && *cursor == i)
        {
            m_table[i] = -1;
            ++cursor;
        }
        else
        {
            m_table[i] = next++;
        }
    }
}

void VyaMeshDegenJudge::ResetIndex()
{
    m_nTriangleCursor = 0;
    m_nCornerCursor = 0;
    m_nLastVertexIndex = -1;
}

bool VyaMeshDegenJudge::IsExistDegen() const
{
    return std::find(m_table.begin(), m_table.end(), -1) != m_table.end();
}

bool VyaMeshDegenJudge::operator()(const VyaMeshPrimitive::TriangleIndex& triangle)
{
    const uint64_t position = m_nTriangleCursor++;
    if (m_eMode != eJudgeByIndices)
        return m_table[position] == -1;
    if (triangle[0] != triangle[1] && triangle[1] != triangle[2] && triangle[0] != triangle[2])
    {
        m_table[position] = static_cast<int32_t>(m_nKeptCount++);
        return false;
    }
    m_table[position] = -1;
    return true;
}

bool VyaMeshDegenJudge::operator()(size_t triangle) const
{
    return m_table[triangle] == -1;
}

bool VyaMeshDegenJudge::operator()(const ON_2dPoint&)
{
    // Read before the cursor moves: the first three calls answer for triangle 0, the fourth for
    // triangle 1.
    const bool removed = m_table[m_nTriangleCursor] == -1;
    if (m_nCornerCursor == 2)
    {
        m_nCornerCursor = 0;
        ++m_nTriangleCursor;
    }
    else
    {
        ++m_nCornerCursor;
    }
    return removed;
}

// Pass each record once, after the table is complete: its old triangle numbers are overwritten by
// new ones.
bool VyaMeshDegenJudge::operator()(VyaMeshPrimitive::MeshVertex& vertex)
{
    std::vector<size_t>& triangles = vertex.m_triangles;
    // A removed triangle maps to -1 widened with its sign, i.e. all bits set.
    for (size_t& t : triangles)
        t = static_cast<size_t>(static_cast<int64_t>(m_table[t]));
    triangles.erase(std::remove(triangles.begin(), triangles.end(), ~size_t(0)), triangles.end());

    // Compares with the previous record only, so repeats must be adjacent to be found.
    const bool repeats = vertex.m_nVertexIndex == static_cast<size_t>(static_cast<int64_t>(m_nLastVertexIndex));
    m_nLastVertexIndex = static_cast<int32_t>(vertex.m_nVertexIndex);
    return repeats;
}

} // namespace Vy
