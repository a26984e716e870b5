#pragma once
// VyaMeshDegenJudge: the triangle-removal predicate of the mesh.
//
// A judge holds a table with one entry per triangle: the triangle's new index
// after removal, or -1 when it is removed. In mode 0 it fills the table while
// the vertex index array passes (a triangle goes when its vertex indices
// repeat); in any other mode it answers from the table, positionally, for each
// per-triangle or per-corner array passed through it in turn, with ResetIndex
// between arrays. A judge serves one removal run on one thread; it makes no
// range tests (the table must cover every triangle passed).

#include <cstddef>
#include <cstdint>
#include <vector>

#include "mesh/VyaMeshPrimitive.h"

namespace Vy {

class VyaMeshDegenJudge
{
public:
    enum EMode : int32_t
    {
        eJudgeByIndices = 0,
        eUseTable = 1,
    };

    explicit VyaMeshDegenJudge(size_t triangleCount);
    VyaMeshDegenJudge(const VyaMeshDegenJudge&) = delete;
    VyaMeshDegenJudge& operator=(const VyaMeshDegenJudge&) = delete;
    virtual ~VyaMeshDegenJudge();

    void SetMode(EMode mode);
    // Fills the table from a list of triangles to remove (any order, repeats
    // allowed; values beyond the table have no effect).
    void SetDegenTriangles(const std::vector<size_t>& triangles);
    // Rewinds the cursors between arrays; mode, table and kept count stay.
    void ResetIndex();
    // True when the table marks any triangle removed.
    bool IsExistDegen() const;

    // Positional: true when the triangle at the cursor is removed (mode 0
    // judges it by its indices first).
    bool operator()(const VyaMeshPrimitive::TriangleIndex& triangle);
    // True when the given triangle is removed; no cursor.
    bool operator()(size_t triangle) const;
    // Positional per corner (three calls per triangle); the value is not used.
    bool operator()(const ON_2dPoint& corner);
    // Renumbers the record's triangles (dropping removed ones); true when the
    // record's vertex index repeats that of the record passed just before.
    bool operator()(VyaMeshPrimitive::MeshVertex& vertex);

    const std::vector<int32_t>& GetTable() const { return m_table; }

private:
    EMode m_eMode = eJudgeByIndices;
    std::vector<int32_t> m_table;
    uint64_t m_nKeptCount = 0;
    uint64_t m_nTriangleCursor = 0;
    uint64_t m_nCornerCursor = 0;
    int32_t m_nLastVertexIndex = -1;
};

} // namespace Vy
