/*
 * Builds a binary tree over a curve's parameter range, refines it and walks its leaves in
 * parameter order. Create turns each non-empty knot span into a Bezier leaf, then Build joins the
 * leaves under inner nodes from the bottom up. Split later turns a leaf into the parent of two,
 * and the walkers follow only the m_up and m_down links, so they work at any stage of refinement.
 */
#include "platform/opennurbs/ON_CurveTree.h"

#include "platform/opennurbs/ON_BezierCurve.h"
#include "platform/opennurbs/ON_NurbsCurve.h"

#include <memory>
#include <vector>

namespace {

// A node over the leaves [first, last) with the halves below it.
ON_CurveTreeNode* Build(ON_CurveTree& tree, std::vector<ON_CurveTreeNode*>& leaves, std::size_t first,
                        std::size_t last)
{
    if (last - first == 1)
        return leaves[first];
    ON_CurveTreeNode* node = tree.NewNode();
    // At least two leaves remain here, so neither half is empty: 5 leaves divide into 2 and 3, and
    // the depth grows with the logarithm of the span count.
    const std::size_t middle = (first + last) / 2;
    node->m_down[0] = Build(tree, leaves, first, middle);
    node->m_down[1] = Build(tree, leaves, middle, last);
    for (ON_CurveTreeNode* child : node->m_down) {
        child->m_up = node;
        node->m_bbox.Union(child->m_bbox);
    }
    node->m_domain = ON_Interval(node->m_down[0]->m_domain[0], node->m_down[1]->m_domain[1]);
    return node;
}

} // namespace

ON_CurveTree::~ON_CurveTree()
{
    for (ON_CurveTreeNode& node : m_nodes)
        ON_Delete(node.m_bez);
}

ON_CurveTreeNode* ON_CurveTree::NewNode()
{
    // A deque leaves its existing elements in place when it grows at the end, so the raw pointers
    // between nodes stay valid.
    return &m_nodes.emplace_back();
}

bool ON_CurveTree::Create(const ON_NurbsCurve& curve)
{
    if (m_root || !curve.IsValid())
        return false;
    std::vector<ON_CurveTreeNode*> leaves;
    for (int span = 0; span <= curve.CVCount() - curve.Order(); ++span) {
        const ON_Interval domain(curve.Knot(span + curve.Order() - 2), curve.Knot(span + curve.Order() - 1));
        // Repeated knots give spans of zero length, which carry no piece of the curve.
        if (!(domain[0] < domain[1]))
            continue;
        auto bez = std::make_unique<ON_BezierCurve>();
        if (!curve.ConvertSpanToBezier(span, *bez))
            return false;
        ON_CurveTreeNode* leaf = NewNode();
        leaf->m_domain = domain;
        leaf->m_bbox = bez->BoundingBox();
        leaf->m_bez = bez.release();
        leaves.push_back(leaf);
    }
    if (leaves.empty())
        return false;
    m_root = Build(*this, leaves, 0, leaves.size());
    return true;
}

bool ON_CurveTreeNode::Split(ON_CurveTree& tree, double t)
{
    if (!IsLeaf() || !m_bez || !(t > 0.0 && t < 1.0))
        return false;
    auto left = std::make_unique<ON_BezierCurve>();
    auto right = std::make_unique<ON_BezierCurve>();
    if (!m_bez->Split(t, *left, *right))
        return false;
    const double middle = m_domain.ParameterAt(t);
    // For [2, 6] and t = 0.25 the middle is 3. In a very short interval rounding can put it on an
    // end; refusing before any node is made leaves the leaf unchanged.
    if (!(m_domain[0] < middle && middle < m_domain[1]))
        return false;
    std::unique_ptr<ON_BezierCurve> halves[2] = {std::move(left), std::move(right)};
    const ON_Interval domains[2] = {ON_Interval(m_domain[0], middle), ON_Interval(middle, m_domain[1])};
    for (int i = 0; i < 2; ++i) {
        ON_CurveTreeNode* child = tree.NewNode();
        child->m_up = this;
        child->m_domain = domains[i];
        child->m_bbox = halves[i]->BoundingBox();
        child->m_bez = halves[i].release();
        m_down[i] = child;
    }
    return true;
}

const ON_CurveTreeNode* ON_CurveTreeNode::FirstLeaf() const
{
    const ON_CurveTreeNode* n = this;
    while (!n->IsLeaf())
        n = n->m_down[0] ? n->m_down[0] : n->m_down[1];
    return n;
}

const ON_CurveTreeNode* ON_CurveTreeNode::LastLeaf() const
{
    const ON_CurveTreeNode* n = this;
    while (!n->IsLeaf())
        n = n->m_down[1] ? n->m_down[1] : n->m_down[0];
    return n;
}

const ON_CurveTreeNode* ON_CurveTreeNode::NextLeaf() const
{
    // Climbs until it arrives from a left child, then takes the first leaf on the right. From an
    // inner node this passes over the node's own leaves.
    for (const ON_CurveTreeNode* n = this; n->m_up; n = n->m_up) {
        const ON_CurveTreeNode* up = n->m_up;
        if (up->m_down[0] == n && up->m_down[1])
            return up->m_down[1]->FirstLeaf();
    }
    return nullptr;
}

const ON_CurveTreeNode* ON_CurveTreeNode::PrevLeaf() const
{
    for (const ON_CurveTreeNode* n = this; n->m_up; n = n->m_up) {
        const ON_CurveTreeNode* up = n->m_up;
        if (up->m_down[1] == n && up->m_down[0])
            return up->m_down[0]->LastLeaf();
    }
    return nullptr;
}
