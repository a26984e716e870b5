/*
 * Builds a binary tree of parameter rectangles over a NURBS surface and refines and navigates it.
 * Create lists the non-empty spans of both directions, and Build halves those ranges recursively
 * until each leaf holds one Bezier patch, with boxes merged on the way back up. Split later
 * divides a leaf whose m_split_dir the caller has set. NeighborNode relies on the m_up, m_down and
 * m_split_dir links both of them leave, so these must not change once a node has children.
 */
#include "platform/opennurbs/ON_SurfaceTree.h"

#include "platform/opennurbs/ON_BezierSurface.h"
#include "platform/opennurbs/ON_NurbsSurface.h"

#include <memory>
#include <vector>

namespace {

// The non-empty spans of one direction: span indices and their intervals.
struct Spans {
    // Parallel to domain: entry k of each describes the same span.
    std::vector<int> index;
    std::vector<ON_Interval> domain;
};

Spans NonEmptySpans(const ON_NurbsSurface& s, int dir)
{
    Spans spans;
    const int order = s.Order(dir);
    for (int i = 0; i <= s.CVCount(dir) - order; ++i) {
        // Span i runs between knots i + order - 2 and i + order - 1; a repeated knot makes it
        // empty. Order 3 with 5 control points and knots 0,0,1,1,2,2 keeps spans 0 and 2 and skips
        // span 1, which is [1, 1].
        const ON_Interval d(s.Knot(dir, i + order - 2), s.Knot(dir, i + order - 1));
        if (d[0] < d[1]) {
            spans.index.push_back(i);
            spans.domain.push_back(d);
        }
    }
    return spans;
}

// A node over the spans [first[d], last[d]) of both directions.
ON_SurfaceTreeNode* Build(ON_SurfaceTree& tree, const ON_NurbsSurface& s, const Spans spans[2], const int first[2],
                          const int last[2], ON_SurfaceTreeNode* up)
{
    // Created before its children, which gives the parents-first order of ForEachNode. The tree
    // owns it at once, so a failed build leaks nothing.
    ON_SurfaceTreeNode* node = tree.NewNode();
    node->m_up = up;
    for (int d = 0; d < 2; ++d)
        node->m_domain[d] = ON_Interval(spans[d].domain[first[d]][0], spans[d].domain[last[d] - 1][1]);
    const int count[2] = {last[0] - first[0], last[1] - first[1]};
    if (count[0] == 1 && count[1] == 1) {
        auto bez = std::make_unique<ON_BezierSurface>();
        if (!s.ConvertSpanToBezier(spans[0].index[first[0]], spans[1].index[first[1]], *bez))
            return nullptr;
        node->m_bez = bez.release();
        node->SetFrameFromPatch();
        return node;
    }
    // At least one count is 2 or more here, so the chosen direction can be divided; a tie goes to
    // direction 0.
    const int dir = count[0] >= count[1] ? 0 : 1;
    node->m_split_dir = dir;
    // Both halves are non-empty: five spans starting at 0 split into [0, 2) and [2, 5).
    const int middle = first[dir] + count[dir] / 2;
    int lo_last[2] = {last[0], last[1]};
    int hi_first[2] = {first[0], first[1]};
    lo_last[dir] = middle;
    hi_first[dir] = middle;
    node->m_down[0] = Build(tree, s, spans, first, lo_last, node);
    node->m_down[1] = Build(tree, s, spans, hi_first, last, node);
    if (!node->m_down[0] || !node->m_down[1])
        return nullptr;
    node->m_bbox = node->m_down[0]->m_bbox;
    node->m_bbox.Union(node->m_down[1]->m_bbox);
    return node;
}

} // namespace

ON_SurfaceTree::~ON_SurfaceTree()
{
    // Split leaves the parent its patch and gives each child its own, so every node's patch is
    // deleted separately.
    for (ON_SurfaceTreeNode& node : m_nodes)
        ON_Delete(node.m_bez);
}

ON_SurfaceTreeNode* ON_SurfaceTree::NewNode()
{
    // Appending to a deque keeps references to existing nodes valid, which the raw node pointers
    // need. It does invalidate iterators, so a ForEachNode callback must not add nodes.
    return &m_nodes.emplace_back();
}

bool ON_SurfaceTree::Create(const ON_NurbsSurface& surface)
{
    if (m_root || !surface.IsValid())
        return false;
    const Spans spans[2] = {NonEmptySpans(surface, 0), NonEmptySpans(surface, 1)};
    if (spans[0].index.empty() || spans[1].index.empty())
        return false;
    const int first[2] = {0, 0};
    const int last[2] = {static_cast<int>(spans[0].index.size()), static_cast<int>(spans[1].index.size())};
    m_root = Build(*this, surface, spans, first, last, nullptr);
    return m_root != nullptr;
}

void ON_SurfaceTreeNode::SetFrameFromPatch()
{
    if (!m_bez)
        return;
    m_bbox = m_bez->BoundingBox();
    const int du = m_bez->Degree(0);
    const int dv = m_bez->Degree(1);
    // A Bezier patch passes through its corner control points, so no evaluation is needed.
    m_bez->GetCV(0, 0, m_corners[0]);
    m_bez->GetCV(du, 0, m_corners[1]);
    m_bez->GetCV(du, dv, m_corners[2]);
    m_bez->GetCV(0, dv, m_corners[3]);
    double v[9] = {};
    ON_3dVector n;
    // Three rows of three: the point at v[0], the two first partials at v[3] and v[6].
    if (m_bez->Dimension() == 3 && m_bez->Evaluate(0.5, 0.5, 1, 3, v))
        n = ON_CrossProduct(ON_3dVector(v[3], v[4], v[5]), ON_3dVector(v[6], v[7], v[8]));
    if (!n.Unitize()) {
        // When the centre gives no normal, the diagonals stand in. For a unit square they are
        // (1,1,0) and (-1,1,0), whose product (0,0,2) points the same way as Du x Dv.
        n = ON_CrossProduct(m_corners[2] - m_corners[0], m_corners[3] - m_corners[1]);
        n.Unitize();
    }
    m_normal = n;
}

bool ON_SurfaceTreeNode::Split(ON_SurfaceTree& tree, double t)
{
    if (!IsLeaf() || !m_bez || (m_split_dir != 0 && m_split_dir != 1) || !(t > 0.0 && t < 1.0))
        return false;
    const int dir = m_split_dir;
    auto lo = std::make_unique<ON_BezierSurface>();
    auto hi = std::make_unique<ON_BezierSurface>();
    if (!m_bez->Split(dir, t, *lo, *hi))
        return false;
    // Converts t to the surface's parameter: 0.25 on [2, 6] gives 3. On a very narrow interval
    // rounding can land on an end, which is refused before any node is made.
    const double middle = m_domain[dir].ParameterAt(t);
    if (!(m_domain[dir][0] < middle && middle < m_domain[dir][1]))
        return false;
    std::unique_ptr<ON_BezierSurface> halves[2] = {std::move(lo), std::move(hi)};
    for (int i = 0; i < 2; ++i) {
        ON_SurfaceTreeNode* child = tree.NewNode();
        child->m_up = this;
        child->m_domain[0] = m_domain[0];
        child->m_domain[1] = m_domain[1];
        // Both children get the identical middle value, and the other direction is copied
        // unchanged, so the exact interval comparisons in NeighborNode hold.
        child->m_domain[dir] = i == 0 ? ON_Interval(m_domain[dir][0], middle) : ON_Interval(middle, m_domain[dir][1]);
        child->m_bez = halves[i].release();
        child->SetFrameFromPatch();
        m_down[i] = child;
    }
    return true;
}

const ON_SurfaceTreeNode* ON_SurfaceTreeNode::NeighborNode(int dir, int end) const
{
    if ((dir != 0 && dir != 1) || (end != 0 && end != 1))
        return nullptr;
    // Climb to the first ancestor split in dir with this node on the side
    // facing the neighbour.
    const ON_SurfaceTreeNode* beyond = nullptr;
    for (const ON_SurfaceTreeNode* n = this; n->m_up && !beyond; n = n->m_up) {
        const ON_SurfaceTreeNode* up = n->m_up;
        // Looking across the high side (end 1), this node must lie under the low child; the high
        // child is then the subtree beyond.
        if (up->m_split_dir == dir && up->m_down[1 - end] == n)
            beyond = up->m_down[end];
    }
    if (!beyond)
        return nullptr;
    // Descend along the shared side while a child still spans this node's
    // interval in the other direction.
    const int other = 1 - dir;
    const ON_Interval& span = m_domain[other];
    const ON_SurfaceTreeNode* s = beyond;
    while (!s->IsLeaf()) {
        const ON_SurfaceTreeNode* next = nullptr;
        if (s->m_split_dir == dir) {
            // Take the child that touches the shared side: the low one when looking towards higher
            // parameters.
            next = s->m_down[1 - end] ? s->m_down[1 - end] : s->m_down[end];
        } else {
            for (const ON_SurfaceTreeNode* child : s->m_down)
                if (child && child->m_domain[other][0] <= span[0] && span[1] <= child->m_domain[other][1])
                    next = child;
        }
        // No child covers the whole span, so the inner node is the answer: span [0, 4] against
        // children [0, 2] and [2, 4] stops here, while span [0, 1] goes on into [0, 2].
        if (!next)
            break;
        s = next;
    }
    return s;
}
