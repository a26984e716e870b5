#include "app/pointset/SegmentPointMove.h"

#include "app/pointset/DragSymbolTool.h"
#include "core/model/EraseShapeAndEmptyParents.h"
#include "core/model/PointSetSegments.h"
#include "core/model/CreateModelObject.h"
#include "core/model/VyaElementCollectVisitor.h"
#include "core/model/VymAssembly.h"
#include "core/model/VymBody.h"
#include "core/model/VymInstance.h"
#include "core/model/VymModel.h"
#include "core/model/VymPointSet.h"
#include "platform/opennurbs/ON_Xform.h"

#include <algorithm>
#include <cstdio>
#include <unordered_map>

namespace Vy {

namespace {

using InstancePtr = boost::intrusive_ptr<VymInstance>;

InstancePtr FirstParentInstance(const VymBody* body)
{
    return body && !body->GetParentInstances().empty() ? InstancePtr(body->GetParentInstances().front()) : nullptr;
}

void AddUnique(std::vector<InstancePtr>& list, const InstancePtr& instance)
{
    if (std::find(list.begin(), list.end(), instance) == list.end())
        list.push_back(instance);
}

// The instance the picked sets have in common: their first parent
// instances, climbed a level at a time (every parent instance of each one's
// assembly) while there are several. Null when the climb runs out of
// parents first.
InstancePtr CommonInstance(std::vector<InstancePtr> owners)
{
    while (owners.size() > 1) {
        std::vector<InstancePtr> above;
        for (const InstancePtr& instance : owners) {
            const VymAssembly* assembly = instance->GetParentAssembly();
            if (!assembly)
                return nullptr;
            for (VymInstance* parent : assembly->GetParentInstances())
                AddUnique(above, InstancePtr(parent));
        }
        if (above.empty())
            return nullptr;
        owners = std::move(above);
    }
    return owners.empty() ? nullptr : owners.front();
}

// Still part of the tree: the root instance, or one that has a parent.
bool IsAttached(const VymModel& model, const InstancePtr& instance)
{
    return instance && (instance == model.GetRootInstance() || instance->GetParentAssembly());
}

std::wstring SegmentInstanceName(uint16_t segment)
{
    wchar_t text[32];
    std::swprintf(text, 32, L"セグメント%05u", static_cast<unsigned>(segment));
    return text;
}

// What one picked set gave: its points, normals and colours, and the frame
// they were in.
struct Extracted
{
    std::vector<ON_3fPoint> points;
    std::vector<ON_3fVector> normals;
    std::vector<ON_Color> colors;
    ON_Xform world;
};

// What the new set carries per point: normals and colours only when every
// picked set has them for each point.
struct Carried
{
    bool normals = false;
    bool colors = false;
};

// Where the new set goes: the body and the instance that holds it.
struct Place
{
    InstancePtr holder;
    boost::intrusive_ptr<VymBody> body;
};

// Each pick's indices sorted and kept once; picks without a set, of a set in
// no body, or without indices dropped.
void TidyPicks(PickedPoints& picked)
{
    for (auto& [set, indices] : picked) {
        std::sort(indices.begin(), indices.end());
        indices.erase(std::unique(indices.begin(), indices.end()), indices.end());
    }
    picked.erase(std::remove_if(picked.begin(), picked.end(),
                                [](const auto& entry) {
                                    return !entry.first || !entry.first->GetParentBody() || entry.second.empty();
                                }),
                 picked.end());
}

InstancePtr CommonInstanceOfPicks(const PickedPoints& picked)
{
    std::vector<InstancePtr> owners;
    for (const auto& entry : picked)
        if (InstancePtr owner = FirstParentInstance(entry.first->GetParentBody()))
            AddUnique(owners, owner);
    return CommonInstance(std::move(owners));
}

Carried CarriedByEveryPick(const PickedPoints& picked)
{
    Carried carried;
    carried.normals =
        std::all_of(picked.begin(), picked.end(), [](const auto& entry) { return HasAlignedNormals(*entry.first); });
    carried.colors =
        std::all_of(picked.begin(), picked.end(), [](const auto& entry) { return HasAlignedColors(*entry.first); });
    return carried;
}

// Removes the picked points from `set` with their normals, colours and
// per-point segments (normals or colours that are not one per point are
// cleared). The points go to `out` with the set's world frame when it is
// given, and their normals and colours when `carried` keeps them.
void TakePickedPoints(VymPointSet& set, const std::vector<uint64_t>& indices, Carried carried, Extracted* out)
{
    if (out)
        out->world = CalcInstanceWorldTransform(FirstParentInstance(set.GetParentBody()).get());
    const bool ownNormals = HasAlignedNormals(set);
    const bool ownColors = HasAlignedColors(set);
    const bool perPoint = HasPerPointSegments(set);
    RemoveIndexedElements(set.GetModifiablePoints(), indices, out ? &out->points : nullptr);
    if (ownNormals)
        RemoveIndexedElements(set.GetModifiableNormals(), indices, carried.normals && out ? &out->normals : nullptr);
    else if (!set.GetNormals().empty())
        set.GetModifiableNormals().clear();
    if (ownColors)
        RemoveIndexedElements(set.GetModifiableColors(), indices, carried.colors && out ? &out->colors : nullptr);
    else if (!set.GetColors().empty())
        set.GetModifiableColors().clear();
    if (perPoint)
        RemoveIndexedElements(set.GetModifiableSegments(), indices, nullptr);
}

void EraseEmptiedSets(const PickedPoints& picked)
{
    for (const auto& entry : picked)
        if (entry.first->GetPoints().empty())
            EraseShapeAndEmptyParents(entry.first);
}

// The body of the common instance while it is in the tree and holds one;
// otherwise a new instance "セグメント%05d" with a new body, in the common
// instance's assembly, or in the root assembly when there is none.
Place PlaceForNewSet(VymModel& model, const InstancePtr& common, uint16_t segment)
{
    if (IsAttached(model, common) && common->GetChildBody())
        return {common, common->GetChildBody()};
    boost::intrusive_ptr<VymAssembly> assembly = IsAttached(model, common) ? common->GetChildAssembly() : nullptr;
    if (!assembly)
        assembly = GetOrCreateRootAssembly(model);
    Place place{CreateModelObject<VymInstance>(&model), CreateModelObject<VymBody>(&model)};
    place.holder->SetName(SegmentInstanceName(segment));
    place.holder->SetChildBody(place.body);
    assembly->AddChildInstance(place.holder, false);
    return place;
}

// Appends the taken points and normals, carried by `map` (kept as they are
// when it is the identity; normals unit length again), and the colours.
void AppendMapped(const Extracted& part, const ON_Xform& map, Extracted& all)
{
    const bool moves = !map.IsIdentity();
    for (const ON_3fPoint& p : part.points) {
        if (!moves) {
            all.points.push_back(p);
            continue;
        }
        const ON_3dPoint q = map * ON_3dPoint(p.x, p.y, p.z);
        all.points.emplace_back(static_cast<float>(q.x), static_cast<float>(q.y), static_cast<float>(q.z));
    }
    for (const ON_3fVector& n : part.normals) {
        if (!moves) {
            all.normals.push_back(n);
            continue;
        }
        ON_3dVector m = map * ON_3dVector(n.x, n.y, n.z);
        m.Unitize();
        all.normals.emplace_back(static_cast<float>(m.x), static_cast<float>(m.y), static_cast<float>(m.z));
    }
    all.colors.insert(all.colors.end(), part.colors.begin(), part.colors.end());
}

// Everything taken, carried from each set's frame into the frame of
// `holder` (its world transform inverted; the identity when it has none).
Extracted InFrameOf(const std::vector<Extracted>& taken, const VymInstance& holder)
{
    ON_Xform toTarget = CalcInstanceWorldTransform(&holder);
    if (!toTarget.Invert())
        toTarget = ON_Xform::IdentityTransformation;
    Extracted all;
    for (const Extracted& part : taken)
        AppendMapped(part, toTarget * part.world, all);
    return all;
}

boost::intrusive_ptr<VymPointSet> AddNewSet(VymModel& model, VymBody& body, const Extracted& all, Carried carried,
                                            uint16_t segment)
{
    auto result = CreateModelObject<VymPointSet>(&model);
    result->SetPoints(all.points);
    if (carried.normals)
        result->SetNormals(all.normals);
    if (carried.colors)
        result->SetColors(all.colors);
    result->SetSegments({segment});
    body.AddShape(result);
    return result;
}

} // namespace

boost::intrusive_ptr<VymPointSet> MoveToNewSegment(VymModel& model, PickedPoints picked, uint16_t segment,
                                                   PickedPointsAction action)
{
    TidyPicks(picked);
    if (picked.empty())
        return nullptr;
    const InstancePtr common = CommonInstanceOfPicks(picked);

    // Take the points out, then let the emptied sets go.
    const bool keep = action == PickedPointsAction::MoveToNewSet;
    const Carried carried = CarriedByEveryPick(picked);
    std::vector<Extracted> taken(picked.size());
    for (size_t k = 0; k < picked.size(); ++k)
        TakePickedPoints(*picked[k].first, picked[k].second, carried, keep ? &taken[k] : nullptr);
    EraseEmptiedSets(picked);
    if (!keep)
        return nullptr;

    const Place place = PlaceForNewSet(model, common, segment);
    return AddNewSet(model, *place.body, InFrameOf(taken, *place.holder), carried, segment);
}

void OrderPicksAsInModel(VymModel& model, PickedPoints& picked)
{
    VyaElementCollectVisitor<VymPointSet> sets;
    if (const InstancePtr root = model.GetRootInstance())
        root->Traverse(sets);
    std::unordered_map<const VymPointSet*, std::size_t> rank;
    for (const auto& set : sets.GetElements())
        rank.emplace(set.get(), rank.size());
    const auto rankOf = [&](const auto& pick) {
        const auto found = rank.find(pick.first.get());
        return found == rank.end() ? rank.size() : found->second;
    };
    std::stable_sort(picked.begin(), picked.end(),
                     [&](const auto& a, const auto& b) { return rankOf(a) < rankOf(b); });
}

} // namespace Vy
