#pragma once
// Tessellator::Factory: the per-surface vertex factory of the surface
// tessellation. It keeps two arrays of its caller's and appends a vertex and a
// normal to them the first time a tessellation vertex (a corner of a surface
// tree leaf) is asked for its vertex or normal index.
//
// The factory does not own the surface or the arrays; they must outlive it.
// One thread at a time per factory. The vertex kinds and their index
// operations belong to the surface tessellation, which is not built yet:
// until it is, a factory can be made and destroyed but no surface tree hands
// it vertices (see CreateSurfaceTree).

#include <vector>

#include "platform/opennurbs/ON_Point.h"

class ON_Surface;

namespace Vy::Tessellator {

class Factory
{
public:
    // `tolerance` is the angle tolerance (radians) of the normals.
    Factory(double tolerance, const ON_Surface* surface, std::vector<ON_3dPoint>* vertices,
            std::vector<ON_3dVector>* normals);
    ~Factory();
    Factory(const Factory&) = delete;
    Factory& operator=(const Factory&) = delete;

private:
    double m_dTolerance;
    const ON_Surface* m_pSurface;
    std::vector<ON_3dPoint>* m_pVertices;
    std::vector<ON_3dVector>* m_pNormals;
};

} // namespace Vy::Tessellator
