#include "core/brep/FaceDirection.h"

#include <deque>
#include <map>
#include <set>
#include <vector>

#include "core/brep/ModelTree.h"

namespace Vy {

namespace {

using FacePtr = boost::intrusive_ptr<VymFace>;
// Neighbour -> whether it must be flipped to agree with the face.
using NeighbourMap = std::map<FacePtr, bool>;

void CollectNeighbourFaces(const FacePtr& face, NeighbourMap& neighbours)
{
    for (const auto& loop : face->GetLoops())
    {
        for (const auto& tedge : loop->GetTEdges())
        {
            const auto edge = tedge->GetEdge();
            if (tedge->IsDegenerate() || !edge)
                continue;
            const bool reverse = tedge->IsReverse3D();
            for (const VymTEdge* other : edge->GetTEdges())
            {
                if (other->IsDegenerate() || !other->GetLoop())
                    continue;
                VymFace* neighbour = other->GetLoop()->GetFace();
                if (!neighbour || neighbour == face.get())
                    continue;
                // Equal flags run the edge the same way: the faces disagree.
                // Of several co-edges leading to one neighbour the last decides.
                neighbours[FacePtr(neighbour)] = (reverse == other->IsReverse3D());
            }
        }
    }
}

// Depth-first settling from `seed`, with an explicit stack so that long
// chains of faces cannot exhaust the call stack. Each frame is one face's
// neighbour map, built when the face is entered, and the next entry to take.
void PropagateFaceDirection(const FacePtr& seed, std::set<FacePtr>& visited)
{
    struct Frame
    {
        NeighbourMap neighbours;
        NeighbourMap::const_iterator next;
    };
    // A deque keeps each frame in place (its map's end iterator with it)
    // while later frames are pushed.
    std::deque<Frame> stack;
    auto enter = [&stack](const FacePtr& face) {
        stack.emplace_back();
        CollectNeighbourFaces(face, stack.back().neighbours);
        stack.back().next = stack.back().neighbours.cbegin();
    };
    enter(seed);
    while (!stack.empty())
    {
        Frame& top = stack.back();
        if (top.next == top.neighbours.cend())
        {
            stack.pop_back();
            continue;
        }
        const FacePtr neighbour = top.next->first;
        const bool flip = top.next->second;
        ++top.next;
        if (!visited.insert(neighbour).second)
            continue;
        if (flip)
            neighbour->Reverse();
        enter(neighbour);
    }
}

} // namespace

bool AlignFaceDirection(boost::intrusive_ptr<VymBody> body)
{
    ModelTreeCollector<VymFace> collect;
    TraverseModelTree(body, collect);
    std::set<FacePtr> visited;
    for (const FacePtr& face : collect.objects)
    {
        if (visited.insert(face).second)
            PropagateFaceDirection(face, visited);
    }
    return true;
}

} // namespace Vy
