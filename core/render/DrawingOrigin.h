// DrawingOrigin: the point that packed drawing data measures its positions
// from.
//
// GL takes positions in single precision and multiplies them by a
// single-precision model-view matrix: a coordinate keeps about 6e-8 of its
// size, so a part far from the model origin compared with its own size (a
// box of 1 at 1e8, one of 0.01 at 1e6) loses its shape or is not drawn at
// all, while the same part placed there by an instance transform is drawn
// right. Drawing data therefore keeps its positions relative to an origin of
// its own near them (VyvVboHeader::origin), and the rendering context draws
// it under its model-view matrix translated by that origin, the product
// formed in double precision (VyvRenderingContext::TransformScope).
//
// The origin is the centre of the box of the points added, or the model
// origin while that box lies within a few times its own size of it: single
// precision then holds the positions as closely to their own extent as it
// can, and data near the model origin is stored and drawn exactly as it
// always was. Non-finite points are passed over; without a finite point the
// origin is the model origin.
#pragma once

#include "platform/opennurbs/ON_Point.h"

#include <algorithm>
#include <cmath>

namespace Vy {

class DrawingOrigin {
public:
    void Add(double x, double y, double z)
    {
        if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z))
            return;
        if (m_empty) {
            m_min = m_max = ON_3dPoint(x, y, z);
            m_empty = false;
            return;
        }
        m_min = ON_3dPoint(std::min(m_min.x, x), std::min(m_min.y, y), std::min(m_min.z, z));
        m_max = ON_3dPoint(std::max(m_max.x, x), std::max(m_max.y, y), std::max(m_max.z, z));
    }
    template <class Point>
    void Add(const Point& p)
    {
        Add(static_cast<double>(p.x), static_cast<double>(p.y), static_cast<double>(p.z));
    }

    ON_3dPoint Get() const;

    // How many times its own size the points may lie from the model origin
    // and still be measured from it.
    static constexpr double kNearFactor = 4.0;

private:
    bool m_empty = true;
    ON_3dPoint m_min;
    ON_3dPoint m_max;
};

} // namespace Vy
