/*
 * Estimates the area of the silhouette that a set of meshes shows along a direction. The vertices
 * are projected into a plane perpendicular to it, the triangles are drawn into a bitmap stretched
 * over the bounding rectangle of the projection, and the covered share of pixels is multiplied by
 * the rectangle's area. The first pass over the meshes must finish before the second, because
 * pixel positions depend on the complete rectangle. Overlapping triangles count once, since
 * drawing a pixel again stores the same value.
 */
#include "core/geometry/VyaCalcProjectionAreaByRasterize.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>

#include "platform/image/CImage.h"
#include "platform/opennurbs/ON_BoundingBox.h"
#include "platform/opennurbs/ON_Plane.h"

namespace Vy {

namespace {

// 64-bit, because products of coordinate differences outgrow int: 50000 * 50000 is 2.5e9.
struct Pixel {
    int64_t x;
    int64_t y;
};

// A 24-bit top-down bitmap in which drawing writes the red byte 1 (the colour
// RGB(1, 0, 0)) and leaves every other byte 0.
class CoverageBitmap {
public:
    bool Create(int width, int height)
    {
        // The negative height requests top-down rows. SumOfBytes relies on the new image starting
        // as all zeros.
        if (!m_image.Create(width, -height, 24))
            return false;
        m_bits = static_cast<BYTE*>(m_image.GetBits());
        m_pitch = m_image.GetPitch();
        return true;
    }

    // Assigns rather than adds, so a pixel drawn repeatedly still counts 1. Coordinates are not
    // checked; ToPixel has already clamped the corners.
    void Set(int64_t x, int64_t y) { m_bits[y * m_pitch + x * 3 + 2] = 1; }

    void Span(int64_t y, int64_t x0, int64_t x1)
    {
        for (int64_t x = x0; x <= x1; ++x)
            Set(x, y);
    }

    // Bresenham line with both ends drawn: the pen outline.
    void Line(Pixel a, Pixel b)
    {
        // dy is kept negative so that one error term serves all directions. From (0, 0) to (3, 1)
        // the pixels are (0, 0), (1, 0), (2, 1) and (3, 1).
        const int64_t dx = std::llabs(b.x - a.x);
        const int64_t dy = -std::llabs(b.y - a.y);
        const int64_t sx = a.x < b.x ? 1 : -1;
        const int64_t sy = a.y < b.y ? 1 : -1;
        int64_t err = dx + dy;
        for (;;) {
            Set(a.x, a.y);
            if (a.x == b.x && a.y == b.y)
                break;
            // Taken once per step, so both tests see the same error and a diagonal step can move x
            // and y together.
            const int64_t e2 = 2 * err;
            if (e2 >= dy) {
                err += dy;
                a.x += sx;
            }
            if (e2 <= dx) {
                err += dx;
                a.y += sy;
            }
        }
    }

    // Every byte of every row, fill bytes included: each covered pixel adds
    // exactly its red byte 1.
    uint64_t SumOfBytes() const
    {
        const auto* bits = static_cast<const BYTE*>(m_image.GetBits());
        // The pitch can be negative for bottom-up images, so the byte count uses its size while
        // row addresses use its sign.
        const int64_t rowBytes = std::llabs(static_cast<int64_t>(m_pitch));
        uint64_t sum = 0;
        for (int64_t y = 0; y < m_image.GetHeight(); ++y) {
            const BYTE* row = bits + y * m_pitch;
            for (int64_t i = 0; i < rowBytes; ++i)
                sum += row[i];
        }
        return sum;
    }

private:
    CImage m_image;
    BYTE* m_bits = nullptr;
    int m_pitch = 0;
};

// Integer division truncates towards zero, so -7 / 2 gives -3 and is corrected to -4.
int64_t FloorDiv(int64_t a, int64_t b)
{
    int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}

int64_t CeilDiv(int64_t a, int64_t b)
{
    return -FloorDiv(-a, b);
}

// Fills the pixels whose integer positions lie in the closed triangle (the
// brush); the outline is drawn separately.
void FillTriangle(CoverageBitmap& bitmap, Pixel a, Pixel b, Pixel c)
{
    const int64_t area2 = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
    if (area2 == 0)
        return; // no interior: the outline covers it
    // Swapping two corners flips the sign of the area, so one inside test fits all three edges.
    if (area2 < 0)
        std::swap(b, c); // counter-clockwise in (x, y)
    const Pixel corner[3] = {a, b, c};
    const int64_t yMin = std::min({a.y, b.y, c.y});
    const int64_t yMax = std::max({a.y, b.y, c.y});
    const int64_t xMin = std::min({a.x, b.x, c.x});
    const int64_t xMax = std::max({a.x, b.x, c.x});
    for (int64_t y = yMin; y <= yMax; ++y) {
        int64_t lo = xMin;
        int64_t hi = xMax;
        for (int e = 0; e < 3 && lo <= hi; ++e) {
            const Pixel& p = corner[e];
            const Pixel& q = corner[(e + 1) % 3];
            // Inside this edge: (q - p) x (X - p) >= 0, that is K - D x >= 0.
            const int64_t D = q.y - p.y;
            // For corners (0, 0), (4, 0), (0, 4) and y = 1, the slanted edge has D = 4 and K = 12,
            // so hi becomes 3 and the row spans 0 to 3. A horizontal edge has D = 0 and accepts or
            // rejects the whole row.
            const int64_t K = (q.x - p.x) * (y - p.y) + D * p.x;
            if (D > 0)
                hi = std::min(hi, FloorDiv(K, D));
            else if (D < 0)
                lo = std::max(lo, CeilDiv(K, D));
            else if (K < 0)
                hi = lo - 1;
        }
        if (lo <= hi)
            bitmap.Span(y, lo, hi);
    }
}

// Truncation towards zero, then clamping into 0..limit - 1 (NaN gives 0).
int64_t ToPixel(double value, int limit)
{
    if (!(value >= 0.0))
        return 0;
    // Tested before the cast, so huge values are never converted. The vertex at the rectangle's
    // maximum maps to exactly limit and lands in the last pixel.
    if (value >= static_cast<double>(limit - 1))
        return limit - 1;
    return static_cast<int64_t>(value);
}

} // namespace

double VyaCalcProjectionAreaByRasterize(const CSize& size, const ON_3dVector& direction,
                                        const std::vector<boost::intrusive_ptr<const VyaMeshPrimitive>>& meshes)
{
    if (meshes.empty() || size.cx <= 0 || size.cy <= 0)
        return 0.0;
    ON_Plane plane;
    if (!plane.CreateFromNormal(ON_3dPoint(0.0, 0.0, 0.0), direction))
        return 0.0;
    const ON_3dVector xaxis = plane.xaxis;
    const ON_3dVector yaxis = plane.yaxis;

    // Every vertex projected into the plane, mesh by mesh.
    std::vector<std::vector<ON_2dPoint>> projected(meshes.size());
    ON_BoundingBox box;
    for (size_t m = 0; m < meshes.size(); ++m) {
        // A skipped mesh keeps its empty entry, so projected and meshes share the index m.
        if (!meshes[m])
            continue;
        const auto vertices = meshes[m]->GetVertexArray();
        if (!vertices)
            continue;
        projected[m].reserve(vertices->size());
        for (const ON_3dPoint& v : *vertices) {
            const ON_3dVector r(v);
            const ON_2dPoint q(r * xaxis, r * yaxis);
            projected[m].push_back(q);
            box.Set(ON_3dPoint(q.x, q.y, 0.0), true);
        }
    }
    if (!box.IsValid())
        return 0.0;
    const double width = box.m_max.x - box.m_min.x;
    const double height = box.m_max.y - box.m_min.y;
    const double area = width * height;
    // Also keeps width and height nonzero for the divisions in toPixel.
    if (area == 0.0)
        return 0.0;

    const int W = size.cx;
    const int H = size.cy;
    CoverageBitmap bitmap;
    if (!bitmap.Create(W, H))
        return 0.0;
    for (size_t m = 0; m < meshes.size(); ++m) {
        if (!meshes[m])
            continue;
        const auto triangles = meshes[m]->GetVertexIndexArray();
        if (!triangles || projected[m].empty())
            continue;
        const std::vector<ON_2dPoint>& points = projected[m];
        auto toPixel = [&](size_t index) {
            if (index >= points.size())
                throw std::out_of_range("vertex index out of range");
            const ON_2dPoint& q = points[index];
            return Pixel{ToPixel((q.x - box.m_min.x) / width * W, W), ToPixel((q.y - box.m_min.y) / height * H, H)};
        };
        for (const auto& tri : *triangles) {
            const Pixel a = toPixel(tri[0]);
            const Pixel b = toPixel(tri[1]);
            const Pixel c = toPixel(tri[2]);
            FillTriangle(bitmap, a, b, c);
            // The outline marks pixels even for triangles that collapse to a line or point, which
            // FillTriangle skips.
            bitmap.Line(a, b);
            bitmap.Line(b, c);
            bitmap.Line(c, a);
        }
    }
    const double covered = static_cast<double>(bitmap.SumOfBytes());
    // Dividing in double avoids an overflowing W * H. With 5000 pixels covered of 100 x 100 and an
    // area of 8, the result is 4.
    return covered / W / H * area;
}

} // namespace Vy
