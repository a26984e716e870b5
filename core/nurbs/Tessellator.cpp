/*
 * Turns parameter points of one surface into classified vertices and, on demand, into indices of
 * shared 3-D points and normals. The factory's constructor scans the surface for special parameter
 * lines first, because every vertex made later takes its class from those lists. During
 * refinement, Patch::Distribute passes sides down to the children of a split node, and
 * Boundary::Split makes the midpoints that neighbours share. An index request goes from the vertex
 * to a leaf patch, reached through the tree nodes' user pointers, evaluates its Bezier patch and
 * appends the result. A failed evaluation leaves the index at -1, so a later request tries again.
 */
#include "core/nurbs/Tessellator.h"

#include "core/nurbs/BezierEvaluation.h"
#include "core/nurbs/CurveAndSurfaceTrees.h"
#include "platform/opennurbs/ON_BezierSurface.h"
#include "platform/opennurbs/ON_NurbsSurface.h"
#include "platform/opennurbs/ON_SurfaceTree.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <stdexcept>

namespace Vy::Tessellator {

namespace {

// Two parameter values closer than this are one key.
constexpr double kKeyTolerance = 1e-10;

// Needs sorted keys: the search lands on the first key not below x - 1e-10, and that key alone
// decides, since later ones are larger.
bool HasKey(const std::vector<double>& keys, double x)
{
    const auto it = std::lower_bound(keys.begin(), keys.end(), x - kKeyTolerance);
    return it != keys.end() && *it < x + kKeyTolerance;
}

void AddKey(std::vector<double>& keys, double x)
{
    // A value within tolerance of a stored key is dropped and the earlier one stays; inserting at
    // the lower bound keeps the order HasKey relies on.
    if (!HasKey(keys, x))
        keys.insert(std::lower_bound(keys.begin(), keys.end(), x), x);
}

VertexDegenCore* FindCore(const std::vector<std::pair<double, VertexDegenCore*>>& sides, double x)
{
    for (const auto& [value, core] : sides)
        if (x - kKeyTolerance < value && value < x + kKeyTolerance)
            return core;
    return nullptr;
}

// The cast relies on CreatePatch having stored a Patch in m_user. Null for a null node and for a
// node without a patch.
Patch* PatchOf(const ON_SurfaceTreeNode* node)
{
    return node ? static_cast<Patch*>(node->m_user) : nullptr;
}

// Appends value to the array and returns its index.
template <class T>
std::int32_t Append(std::vector<T>* array, const T& value)
{
    if (!array)
        throw std::logic_error("tessellation factory without arrays");
    array->push_back(value);
    return static_cast<std::int32_t>(array->size() - 1);
}

template <class T>
void Overwrite(std::vector<T>* array, std::int32_t index, const T& value)
{
    if (!array || index < 0 || static_cast<std::size_t>(index) >= array->size())
        throw std::out_of_range("tessellation vertex index beyond its array");
    (*array)[static_cast<std::size_t>(index)] = value;
}

// Atomic because factories may be constructed on several threads at once. Counting starts at 1, so
// 0 is not handed out.
std::atomic<std::uint64_t> g_nextSerial{1};

} // namespace

// ------------------------------------------------------------------ vertices

bool Vertex::Evaluate(const Patch* patch, ON_3dPoint* point, ON_3dVector* normal) const
{
    if (!patch || !patch->m_pNode || !patch->m_pNode->m_bez)
        return false;
    const ON_SurfaceTreeNode* node = patch->m_pNode;
    // The Bezier patch runs over [0, 1] in both directions, so the surface parameters are scaled
    // by the node's domain: u = 2.5 in [2, 4] becomes 0.25.
    const ON_2dPoint local(node->m_domain[0].NormalizedParameterAt(m_uv.x),
                           node->m_domain[1].NormalizedParameterAt(m_uv.y));
    CalcPointNormal(node->m_bez, local, point, nullptr, nullptr, normal);
    return true;
}

Patch* Vertex::FindTrianglePatch(const Vertex* a, const Vertex* b) const
{
    const Patch* patch = GetPatch();
    if (!a || !b || !patch)
        return nullptr;
    // A corner on a knot line belongs to the patches on both sides, but the centroid falls inside
    // the triangle and so picks one. With corners at u = 1, 1.2 and 1.3 it lies at about 1.17,
    // above a line at u = 1.
    const ON_2dPoint centroid((m_uv.x + a->m_uv.x + b->m_uv.x) / 3.0, (m_uv.y + a->m_uv.y + b->m_uv.y) / 3.0);
    return PatchOf(FindLeafNodeInUV(centroid, patch->m_pNode));
}

// index refers to the caller's own slot, so the value written here is what makes the next call
// return without evaluating.
std::int32_t Vertex::EvaluatedPointIndex(Factory& factory, std::int32_t& index) const
{
    if (index < 0) {
        ON_3dPoint p;
        if (!Evaluate(GetPatch(), &p, nullptr))
            return -1;
        index = Append(factory.GetPoints(), p);
    }
    return index;
}

void Vertex::StorePoint(Factory& factory, std::int32_t& index, const ON_3dPoint& point)
{
    if (index < 0)
        index = Append(factory.GetPoints(), point);
    else
        Overwrite(factory.GetPoints(), index, point);
}

std::int32_t VertexRegular::GetPointIndex(Factory& factory)
{
    return EvaluatedPointIndex(factory, m_nPointIndex);
}

// The triangle's other corners do not matter here: the surface is treated as smooth at this
// vertex, so all its triangles share one normal.
std::int32_t VertexRegular::GetNormalIndex(Factory& factory, const Vertex*, const Vertex*)
{
    if (m_nNormalIndex < 0) {
        ON_3dVector n;
        if (!Evaluate(GetPatch(), nullptr, &n))
            return -1;
        m_nNormalIndex = Append(factory.GetNormals(), n);
    }
    return m_nNormalIndex;
}

void VertexRegular::SetPoint(Factory& factory, const ON_3dPoint& point)
{
    StorePoint(factory, m_nPointIndex, point);
}

bool VertexCusp::PatchOrder::operator()(const Patch* a, const Patch* b) const
{
    return a->m_nIndex < b->m_nIndex;
}

std::int32_t VertexCusp::GetPointIndex(Factory& factory)
{
    return EvaluatedPointIndex(factory, m_nPointIndex);
}

std::int32_t VertexCusp::GetNormalIndex(Factory& factory, const Vertex* a, const Vertex* b)
{
    const Patch* patch = FindTrianglePatch(a, b);
    if (!patch)
        return -1;
    // A new patch gets the entry -1, which stays if the evaluation fails. The reference remains
    // valid because map entries do not move.
    std::int32_t& entry = m_normals.try_emplace(patch, -1).first->second;
    if (entry >= 0)
        return entry;
    ON_3dVector n;
    if (!Evaluate(patch, nullptr, &n))
        return -1;
    // Share the normal of the first other patch (in creation order) that is
    // smooth with this one within the crease angle.
    const double limit = std::cos(factory.GetCreaseAngle());
    const std::vector<ON_3dVector>* normals = factory.GetNormals();
    for (const auto& [other, index] : m_normals) {
        // Skips this patch's own entry and patches whose normal was never evaluated.
        if (other == patch || index < 0 || !normals || static_cast<std::size_t>(index) >= normals->size())
            continue;
        // Both are unit vectors, so the product is the cosine of their angle, and a larger cosine
        // means a smaller angle. With a crease angle of 0.5 the limit is about 0.878: normals 20
        // degrees apart (0.940) are shared, 40 degrees apart (0.766) are not. The comparison uses
        // the stored normal, which the other patch may itself have taken over from a third.
        if ((*normals)[static_cast<std::size_t>(index)] * n > limit) {
            entry = index;
            return entry;
        }
    }
    entry = Append(factory.GetNormals(), n);
    return entry;
}

void VertexCusp::SetPoint(Factory& factory, const ON_3dPoint& point)
{
    StorePoint(factory, m_nPointIndex, point);
}

VertexDegen::VertexDegen(const ON_2dPoint& uv, std::size_t id, VertexDegenCore* core)
    : Vertex(uv, id)
    , m_pCore(core)
{
    // The address is final, as the factory constructs vertices in place in its deques. Attach all
    // vertices of a pole before its first normal is asked for: the core sums them once and later
    // ones no longer count.
    core->m_vertices.push_back(this);
}

std::int32_t VertexDegen::GetPointIndex(Factory& factory)
{
    return m_pCore->GetPointIndex(factory);
}

std::int32_t VertexDegen::GetNormalIndex(Factory& factory, const Vertex* a, const Vertex* b)
{
    return m_pCore->GetNormalIndex(factory, a, b);
}

void VertexDegen::SetPoint(Factory& factory, const ON_3dPoint& point)
{
    m_pCore->SetPoint(factory, point);
}

std::int32_t VertexDegenCore::GetPointIndex(Factory& factory)
{
    if (m_nPointIndex < 0) {
        ON_3dPoint p;
        // All attached vertices collapse to the same 3-D point, so the first one stands for them;
        // it must have a patch, or the request fails.
        if (m_vertices.empty() || !m_vertices.front()->Evaluate(m_vertices.front()->GetPatch(), &p, nullptr))
            return -1;
        m_nPointIndex = Append(factory.GetPoints(), p);
    }
    return m_nPointIndex;
}

std::int32_t VertexDegenCore::GetNormalIndex(Factory& factory, const Vertex*, const Vertex*)
{
    if (m_nNormalIndex < 0) {
        ON_3dVector sum;
        bool any = false;
        for (const VertexDegen* v : m_vertices) {
            ON_3dVector n;
            if (v->Evaluate(v->GetPatch(), nullptr, &n)) {
                sum = sum + n;
                any = true;
            }
        }
        if (!any)
            return -1;
        // Gives the average direction: (0.6, 0, 0.8) and (-0.6, 0, 0.8) add up to (0, 0, 1.6),
        // which becomes (0, 0, 1).
        sum.Unitize();
        m_nNormalIndex = Append(factory.GetNormals(), sum);
    }
    return m_nNormalIndex;
}

void VertexDegenCore::SetPoint(Factory& factory, const ON_3dPoint& point)
{
    if (m_nPointIndex < 0)
        m_nPointIndex = Append(factory.GetPoints(), point);
    else
        Overwrite(factory.GetPoints(), m_nPointIndex, point);
}

template <class Base>
Patch* GridVertex<Base>::GetPatch() const
{
    // A boundary has no owner until Patch::SetBoundary stores it, so a fresh midpoint has no patch
    // until Distribute has served the children.
    if (!m_pBoundary || !m_pBoundary->m_pOwner)
        return nullptr;
    // Searched anew on each call rather than kept, because the owner's node may have been split
    // since and the leaf then lies below it.
    return PatchOf(FindLeafNodeInUV(this->GetUV(), m_pBoundary->m_pOwner->m_pNode));
}

template <class Base>
void FreeVertex<Base>::LocatePatch(const ON_SurfaceTreeNode* start)
{
    // The patch is kept as found and does not follow later splits, so the refinement should be
    // finished first. When no leaf is found, the previous patch stays.
    if (const ON_SurfaceTreeNode* leaf = FindLeafNodeInUV(this->GetUV(), start))
        m_pPatch = PatchOf(leaf);
}

// The template members are defined in this source and only declared in the header, so the
// combinations in use are instantiated here.
template class GridVertex<VertexRegular>;
template class GridVertex<VertexCusp>;
template class GridVertex<VertexDegen>;
template class FreeVertex<VertexRegular>;
template class FreeVertex<VertexCusp>;
template class FreeVertex<VertexDegen>;

// ----------------------------------------------------------------- boundary

void Boundary::Split(Factory& factory, const ON_2dPoint& uv)
{
    // The patch on the other side may have split this side already; keeping its midpoint is what
    // makes both sides meet in the same vertex.
    if (IsSplit())
        return;
    Vertex* middle = factory.CreateGridVertex(uv);
    // Both calls also move the end vertices' boundary reference to the new halves.
    Boundary* first = factory.CreateBoundary(m_pVertex[0], middle);
    Boundary* second = factory.CreateBoundary(middle, m_pVertex[1]);
    // Halves of a curved side stay untested, since a shorter piece may pass the tolerance that the
    // whole side failed.
    if (m_nState == kStraight)
        first->m_nState = second->m_nState = kStraight;
    m_pHalf[0] = first;
    m_pHalf[1] = second;
}

std::int32_t Boundary::TestStraightness(double tolerance)
{
    // The first result is kept, so a different tolerance on a later call has no effect.
    if (m_nState != kUntested)
        return m_nState;
    const ON_SurfaceTreeNode* node = m_pOwner ? m_pOwner->m_pNode : nullptr;
    const ON_BezierSurface* bez = node ? node->m_bez : nullptr;
    if (!bez)
        return kUntested;
    const ON_2dPoint a = m_pVertex[0]->GetUV();
    const ON_2dPoint b = m_pVertex[1]->GetUV();
    // Sides run along u or v, so the parameter with the larger change is the running one and the
    // other is constant.
    const int run = std::fabs(b.y - a.y) > std::fabs(b.x - a.x) ? 1 : 0;
    const int fixed = 1 - run;
    // The constant parameter lies at one end of the domain, and the middle tells which: for a side
    // at v = 2 of [0, 2] the middle is 1, so the last row is taken.
    const int row = a[fixed] < node->m_domain[fixed].Mid() ? 0 : bez->Order(fixed) - 1;
    SmallVector32<ON_3dPoint> points;
    SmallVector32<double> weights;
    bool all_one = true;
    for (int k = 0; k < bez->Order(run); ++k) {
        ON_4dPoint h;
        if (run == 0)
            bez->GetCV(k, row, h);
        else
            bez->GetCV(row, k, h);
        points.emplace_back(h.x, h.y, h.z);
        weights.push_back(h.w);
        all_one = all_one && h.w == 1.0;
    }
    // With all weights exactly 1 the list is passed empty, and the row is tested without weights.
    if (all_one)
        weights.clear();
    double argmax = 0.0;
    m_nState = IsBezierCurveLinear(tolerance, points, weights, argmax, 1.0) ? kStraight : kCurved;
    return m_nState;
}

// -------------------------------------------------------------------- patch

void Patch::SetBoundary(int d, int s, Boundary* boundary)
{
    if (!boundary || m_pBoundary[d][s])
        return;
    m_pBoundary[d][s] = boundary;
    // Ownership moves to the patch that stored the side last. Distribute depends on this: a side
    // kept whole passes from the split parent to the child, whose node now holds the leaf patch.
    boundary->m_pOwner = this;
}

bool Patch::IsFlat(double tolerance, bool curved[2])
{
    curved[0] = curved[1] = false;
    for (int d = 0; d < 2; ++d)
        for (int s = 0; s < 2; ++s)
            if (m_pBoundary[d][s] && m_pBoundary[d][s]->TestStraightness(tolerance) == kCurved) {
                curved[d] = true;
                return false;
            }
    // The node is reached through a const pointer, but the results of the test are recorded in it.
    ON_SurfaceTreeNode* node = const_cast<ON_SurfaceTreeNode*>(m_pNode);
    const ON_BezierSurface* bez = node->m_bez;
    if (!bez)
        return true; // nothing to test, nothing that could be split
    ON_3dPoint centre;
    ON_3dVector normal;
    CalcPointNormal(bez, ON_2dPoint(0.5, 0.5), &centre, nullptr, nullptr, &normal);
    node->m_normal = normal;
    const int du = bez->Degree(0);
    const int dv = bez->Degree(1);
    // Corners in order around the patch, (0,0), (1,0), (1,1), (0,1) in local parameters.
    const int corner[4][2] = {{0, 0}, {du, 0}, {du, dv}, {0, dv}};
    double lo = 1e12;
    double hi = -1e12;
    for (int k = 0; k < 4; ++k) {
        ON_3dPoint c;
        bez->GetCV(corner[k][0], corner[k][1], c);
        // Signed distance from the tangent plane at the centre; subtracting s times the unit
        // normal below drops the corner onto that plane.
        const double s = normal * (c - centre);
        lo = std::min(lo, s);
        hi = std::max(hi, s);
        node->m_corners[k] = c - s * normal;
    }
    // The spread between the highest and lowest corner counts: distances of 0.2 and -0.1 give 0.3,
    // which fails a tolerance of 0.25.
    if (hi - lo > tolerance)
        return false;
    node->m_flat = 1;
    return true;
}

void Patch::Distribute(Factory& factory)
{
    const ON_SurfaceTreeNode* node = m_pNode;
    const int d = node->m_split_dir;
    // Nothing to hand down while the node has no valid split direction or lacks a child.
    if ((d != 0 && d != 1) || !node->m_down[0] || !node->m_down[1])
        return;
    // The sides at the ends of direction c run along d, so the split line crosses them.
    const int c = 1 - d;
    const ON_SurfaceTreeNode* first = node->m_down[0];
    Vertex* middle[2] = {nullptr, nullptr};
    for (int i = 0; i < 2; ++i) {
        Boundary* crossed = m_pBoundary[c][i];
        if (!crossed)
            return;
        // The upper end of the first child's interval is the split line. For a node [0, 4] x [0,
        // 1] split in u at 2, the two points are (2, 0) and (2, 1).
        const ON_2dPoint at = d == 0 ? ON_2dPoint(first->m_domain[0][1], first->m_domain[1][i])
                                     : ON_2dPoint(first->m_domain[0][i], first->m_domain[1][1]);
        crossed->Split(factory, at);
        middle[i] = crossed->Midpoint();
    }
    Boundary* split = factory.CreateBoundary(middle[0], middle[1]);
    for (int j = 0; j < 2; ++j) {
        const ON_SurfaceTreeNode* child = node->m_down[j];
        // A set user pointer counts as a patch already made, so pointers left by an earlier
        // factory must be cleared before this one refines the tree.
        if (!child || child->m_user)
            continue;
        Patch* p = factory.CreatePatch(child);
        p->SetBoundary(d, j, m_pBoundary[d][j]);
        // The split line is the high side of child 0 and the low side of child 1.
        p->SetBoundary(d, 1 - j, split);
        // Halves run from low to high parameter like the children, so half j belongs to child j.
        p->SetBoundary(c, 0, m_pBoundary[c][0]->m_pHalf[j]);
        p->SetBoundary(c, 1, m_pBoundary[c][1]->m_pHalf[j]);
    }
}

// ------------------------------------------------------------------ factory

Factory::Factory(double creaseAngle, const ON_Surface* surface, std::vector<ON_3dPoint>* points,
                 std::vector<ON_3dVector>* normals)
    : m_dCreaseAngle(creaseAngle)
    , m_pPoints(points)
    , m_pNormals(normals)
    , m_nSerial(g_nextSerial.fetch_add(1))
{
    if (const ON_NurbsSurface* nurbs = ON_NurbsSurface::Cast(surface))
        ScanKnotLines(*nurbs);
    if (surface)
        ScanSingularSides(*surface);
}

Factory::~Factory() = default;

void Factory::ScanKnotLines(const ON_NurbsSurface& surface)
{
    for (int dir = 0; dir < 2; ++dir) {
        const int degree = surface.Degree(dir);
        const int n = surface.KnotCount(dir);
        // Starts after the knots that open the domain and stops before those that close it, so
        // only interior knots are examined. For degree 3 and knots 0 0 0 1 1 1 2 2 2, the loop
        // finds 1 three times and records it.
        for (int c = degree; c < n - degree;) {
            const double knot = surface.Knot(dir, c);
            int m = 1;
            while (c + m < n && surface.Knot(dir, c + m) == knot)
                ++m;
            if (m >= degree)
                AddKey(m_knotLines[dir], knot);
            c += m;
        }
    }
}

void Factory::ScanSingularSides(const ON_Surface& surface)
{
    const ON_SurfaceTree* tree = surface.SurfaceTree();
    if (!tree || !tree->m_root)
        return;
    const ON_Interval& u = tree->m_root->m_domain[0];
    const ON_Interval& v = tree->m_root->m_domain[1];
    const bool W = surface.IsSingular(3);
    const bool E = surface.IsSingular(1);
    const bool S = surface.IsSingular(0);
    const bool N = surface.IsSingular(2);
    if ((W && E && (S || N)) || (W && S && N) || (E && S && N)) {
        VertexDegenCore* core = NewCore();
        m_singular[0] = {{u[0], core}, {u[1], core}};
        m_singular[1] = {{v[0], core}, {v[1], core}};
    } else if (W && E) {
        // Opposite sides alone are two separate poles, each with its own core.
        m_singular[0] = {{u[0], NewCore()}, {u[1], NewCore()}};
    } else if (S && N) {
        m_singular[1] = {{v[0], NewCore()}, {v[1], NewCore()}};
    } else if (W || E || S || N) {
        // A single side needs one core, and two adjacent sides meet in a corner, so their poles
        // are the same point and share it.
        VertexDegenCore* core = NewCore();
        if (W)
            m_singular[0].emplace_back(u[0], core);
        if (E)
            m_singular[0].emplace_back(u[1], core);
        if (S)
            m_singular[1].emplace_back(v[0], core);
        if (N)
            m_singular[1].emplace_back(v[1], core);
    }
}

VertexDegenCore* Factory::NewCore()
{
    // Growing a deque at its end does not move its elements, so pointers to cores stay valid.
    return &m_cores.emplace_back();
}

template <class T, class... Args>
Vertex* Factory::AddVertex(std::deque<T>& pool, Args&&... args)
{
    Vertex* v = &pool.emplace_back(std::forward<Args>(args)...);
    m_vertices.push_back(v);
    return v;
}

Vertex* Factory::CreateGridVertex(const ON_2dPoint& uv)
{
    // The id is taken before the vertex is appended, which makes it the vertex's position in the
    // list.
    const std::size_t id = m_vertices.size();
    // Degenerate comes before cusp: where a knot line runs into a pole, the vertex must still
    // share the pole's point.
    if (VertexDegenCore* core = FindDegenCore(uv))
        return AddVertex(m_degenGrid, uv, id, core);
    if (IsOnC0KnotLine(uv))
        return AddVertex(m_cuspGrid, uv, id);
    return AddVertex(m_regularGrid, uv, id);
}

Vertex* Factory::CreateFreeVertex(const ON_2dPoint& uv, const ON_SurfaceTreeNode* start)
{
    const std::size_t id = m_vertices.size();
    Vertex* v = nullptr;
    if (VertexDegenCore* core = FindDegenCore(uv))
        v = &m_degenFree.emplace_back(uv, id, core);
    else if (IsOnC0KnotLine(uv))
        v = &m_cuspFree.emplace_back(uv, id);
    else
        v = &m_regularFree.emplace_back(uv, id);
    // Needs a tree whose nodes already carry this factory's patches, as the patch is read from the
    // leaf's user pointer.
    v->LocatePatch(start);
    m_vertices.push_back(v);
    return v;
}

Boundary* Factory::CreateBoundary(Vertex* first, Vertex* second)
{
    Boundary* b = &m_boundaries.emplace_back(first, second);
    first->SetBoundary(b);
    second->SetBoundary(b);
    // Ends on different cores leave the side untested, because a side running from one pole to
    // another is a real curve.
    if (first->GetKind() == kDegen && second->GetKind() == kDegen &&
        static_cast<VertexDegen*>(first)->GetCore() == static_cast<VertexDegen*>(second)->GetCore())
        b->m_nState = kDegenerate;
    return b;
}

Patch* Factory::CreatePatch(const ON_SurfaceTreeNode* node)
{
    // The index equals the patch's position and gives cusp vertices their repeatable patch order.
    Patch* p = &m_patches.emplace_back(node, m_patches.size());
    const_cast<ON_SurfaceTreeNode*>(node)->m_user = p;
    return p;
}

VertexDegenCore* Factory::FindDegenCore(const ON_2dPoint& uv) const
{
    // When both lists have entries they hold the same core, so a corner gets the same answer from
    // either.
    if (VertexDegenCore* core = FindCore(m_singular[0], uv.x))
        return core;
    return FindCore(m_singular[1], uv.y);
}

bool Factory::IsOnC0KnotLine(const ON_2dPoint& uv) const
{
    return HasKey(m_knotLines[0], uv.x) || HasKey(m_knotLines[1], uv.y);
}

} // namespace Vy::Tessellator
