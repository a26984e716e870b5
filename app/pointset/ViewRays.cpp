/*
 * Turns window points into lines in model space by inverting the whole chain from model to window,
 * and meets such lines with a plane. CalcViewPlanePoints builds on CalcViewScreenRays and fetches
 * the matrices again for its clip test. Both write to the caller's vector only after the last step
 * that can return false.
 */
#include "app/pointset/ViewRays.h"

#include "core/view/VyvView.h"
#include "platform/opennurbs/ON_Intersect.h"
#include "platform/opennurbs/ON_Xform.h"

#include <utility>

namespace Vy {

bool CalcViewScreenRays(const VyvView& view, const std::vector<CPoint>& points, std::vector<ON_Line>& rays)
{
    CRect client;
    view.GetClientRect(&client);
    ON_Xform modelView;
    ON_Xform projection;
    double zNear = 0.0;
    double zFar = 0.0;
    if (!view.GetProjector(modelView, projection, zNear, zFar))
        return false;
    // Normalised device coordinates to window pixels (y down), as the
    // rendering context maps them.
    ON_Xform toWindow(1.0);
    // For a client area of 800 by 600 at (0, 0), x from -1 to 1 maps to 0 to 800, and y from 1 to
    // -1 maps to 0 to 600.
    toWindow.m_xform[0][0] = client.Width() / 2.0;
    toWindow.m_xform[0][3] = client.Width() / 2.0 + client.left;
    toWindow.m_xform[1][1] = -client.Height() / 2.0;
    toWindow.m_xform[1][3] = client.Height() / 2.0 + client.top;
    ON_Xform inverse = toWindow * projection * modelView;
    // A client area without width or height makes the matrix singular and ends here.
    if (!inverse.Invert())
        return false;
    const auto unproject = [&](const CPoint& p, double depth) {
        const ON_4dPoint h = inverse * ON_4dPoint(p.x, p.y, depth, 1.0);
        // Under a perspective projection w varies with depth, so the division is needed to get a
        // point.
        return ON_3dPoint(h.x / h.w, h.y / h.w, h.z / h.w);
    };
    rays.clear();
    for (const CPoint& p : points)
        rays.emplace_back(unproject(p, 0.0), unproject(p, 1.0));
    return true;
}

bool CalcViewPlanePoints(const VyvView& view, const std::vector<CPoint>& points, const ON_Plane& plane,
                         std::vector<ON_3dPoint>& hits)
{
    std::vector<ON_Line> rays;
    ON_Xform modelView;
    ON_Xform projection;
    double zNear = 0.0;
    double zFar = 0.0;
    if (!CalcViewScreenRays(view, points, rays) || !view.GetProjector(modelView, projection, zNear, zFar))
        return false;
    const ON_Xform toClip = projection * modelView;
    std::vector<ON_3dPoint> found;
    for (const ON_Line& ray : rays)
    {
        double t = 0.0;
        if (!ON_Intersect(ray, plane, &t))
            return false;
        // A line of sight is one line on both sides of the eye; only the
        // side in front of it is seen (clip w > 0).
        const ON_3dPoint hit = ray.PointAt(t);
        // Written as a negated comparison so that a w that is not a number is refused too.
        if (!((toClip * ON_4dPoint(hit.x, hit.y, hit.z, 1.0)).w > 0.0))
            return false;
        found.push_back(hit);
    }
    hits = std::move(found);
    return true;
}

} // namespace Vy
