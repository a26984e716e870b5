/*
 * Makes edges of a body that join the same two vertices along the same curve into one edge.
 * Execute first files the edges by vertex pair, then MergeGroup compares the curves within each
 * pair and moves the co-edges of a duplicate to the edge kept. The flag stored beside each edge
 * says whether it runs from the key's first vertex; it decides both the temporary reversal of
 * curves and the correction of co-edge directions.
 */
#include "core/brep/VyaEdgeMerger.h"

#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "core/tessellation/CurvePolyline.h"
#include "core/brep/ModelTree.h"
#include "core/nurbs/VyaNurbsCurve.h"

namespace Vy {

namespace {

using VertexPtr = boost::intrusive_ptr<VymVertex>;
using GroupMap = std::map<std::pair<VertexPtr, VertexPtr>, VyaEdgeMerger::Group>;

// Files every edge of the walk under its two vertices in identity order.
struct FileEdges : ModelTreeVisitor
{
    using ModelTreeVisitor::Pre;
    GroupMap groups;

    bool Pre(const boost::intrusive_ptr<VymEdge>& edge)
    {
        const VertexPtr v0 = edge->GetVertex(0);
        const VertexPtr v1 = edge->GetVertex(1);
        // std::less orders unrelated pointers reliably, so edges running either way between two
        // vertices share a key. An edge with one vertex at both ends takes the second branch.
        if (std::less<VymVertex*>()(v0.get(), v1.get()))
            groups[{v0, v1}].insert({edge, true});
        else
            groups[{v1, v0}].insert({edge, false});
        return false;
    }
};

// Turns every curve of the list back; used on every way out of a merge.
void ReverseAll(const std::vector<std::shared_ptr<VyaNurbsCurve>>& curves)
{
    for (const auto& curve : curves)
        curve->Reverse();
}

} // namespace

VyaEdgeMerger::VyaEdgeMerger(double tolerance, double secondTolerance)
    : m_dTolerance(tolerance), m_dSecondTolerance(secondTolerance)
{
}

VyaEdgeMerger::~VyaEdgeMerger() = default;

void VyaEdgeMerger::Execute(boost::intrusive_ptr<VymBody> body)
{
    FileEdges visitor;
    TraverseModelTree(body, visitor);
    // Merging waits until the walk is over, because it changes the co-edge links that the walk
    // follows.
    for (auto& [key, group] : visitor.groups)
        MergeGroup(m_dTolerance, m_dSecondTolerance, group);
}

void VyaEdgeMerger::MergeGroup(double tolerance, double secondTolerance, Group& group)
{
    if (group.size() < 2)
        return;

    struct Entry
    {
        Member member;
        std::shared_ptr<VyaNurbsCurve> curve; // empty: takes part in no comparison
    };
    std::vector<Entry> entries;
    entries.reserve(group.size());
    std::vector<std::shared_ptr<VyaNurbsCurve>> reversed;
    try
    {
        for (const Member& member : group)
        {
            entries.push_back({member, nullptr});
            const auto curve = member.first->GetCurve();
            if (!curve || !GetPolylineAndUpdatePrimitive(tolerance, secondTolerance, curve, nullptr, nullptr))
                continue;
            // The cast relies on the successful call above having made the primitive a
            // VyaNurbsCurve.
            auto cached = std::static_pointer_cast<VyaNurbsCurve>(curve->GetModifiablePrimitive());
            entries.back().curve = cached;
            // Compare every curve running from the key's first vertex.
            if (!member.second)
            {
                cached->Reverse();
                reversed.push_back(cached);
            }
        }

        for (size_t i = 0; i < entries.size(); ++i)
        {
            if (!entries[i].curve)
                continue;
            for (size_t j = i + 1; j < entries.size(); ++j)
            {
                if (!entries[j].curve || !entries[i].curve->IsSameGeometry(*entries[j].curve, nullptr))
                    continue;
                // The flags keep the edges' own directions although the curves are now aligned. If
                // the survivor has true and the duplicate false, a co-edge with IsReverse3D false
                // must become true to keep its direction.
                const bool same = entries[i].member.second == entries[j].member.second;
                const auto& survivor = entries[i].member.first;
                const auto& merged = entries[j].member.first;
                // Copied first, so that the loop does not depend on a list that SetEdge may
                // change.
                const std::vector<boost::intrusive_ptr<VymTEdge>> users(merged->GetTEdges().begin(),
                                                                        merged->GetTEdges().end());
                for (const auto& tedge : users)
                {
                    if (!same)
                        tedge->SetReverse3D(!tedge->IsReverse3D());
                    tedge->SetEdge(survivor);
                }
                group.erase(entries[j].member);
                // Drop the last references of the merge, so that a merged edge
                // that nothing else holds goes at once.
                entries[j] = Entry();
            }
        }
    }
    catch (...)
    {
        // Merges already made stay; the curve directions alone are restored before the exception
        // passes on.
        ReverseAll(reversed);
        throw;
    }
    // Curves are turned back after all pairs are done, since one curve can take part in several
    // comparisons.
    ReverseAll(reversed);
}

} // namespace Vy
