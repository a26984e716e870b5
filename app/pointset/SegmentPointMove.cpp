#include "app/pointset/SegmentPointMove.h"

#include "app/pointset/DragSymbolTool.h"
#include "core/model/EraseShapeAndEmptyParents.h"
#include "core/model/PointSetSegments.h"
#include "core/model/CreateModelObject.h"
#include "core/model/VymAssembly.h"
#include "core/model/VymBody.h"
#include "core/model/VymInstance.h"
#include "core/model/VymModel.h"
#include "core/model/VymPointSet.h"
#include "platform/opennurbs/ON_Xform.h"

#include <algorithm>
#include <cstdio>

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

struct Extracted
{
    std::vector<ON_3fPoint> points;
    std::vector<ON_3fVector> normals;
    std::vector<ON_Color> colors;
    ON_Xform world;
};

} // namespace

boost::intrusive_ptr<VymPointSet> MoveToNewSegment(VymModel& model, PickedPoints picked, uint16_t segment,
                                                   PickedPointsAction action)
{
    const bool remove = action == PickedPointsAction::Delete;
    std::vector<InstancePtr> owners;
    for (auto& [set, indices] : picked) {
        std::sort(indices.begin(), indices.end());
        indices.erase(std::unique(indices.begin(), indices.end()), indices.end());
    }
    picked.erase(std::remove_if(picked.begin(), picked.end(),
                                [](const auto& entry) {
                                    return !entry.first || !entry.first->GetParentBody() || entry.second.empty();
                                }),
                 picked.end());
    if (picked.empty())
        return nullptr;
    for (const auto& entry : picked)
        if (InstancePtr owner = FirstParentInstance(entry.first->GetParentBody()))
            AddUnique(owners, owner);
    const InstancePtr common = CommonInstance(owners);

    // Take the points out (with the frame they were in), then let the
    // emptied sets go.
    const bool normals =
        std::all_of(picked.begin(), picked.end(), [](const auto& entry) { return HasAlignedNormals(*entry.first); });
    const bool colors =
        std::all_of(picked.begin(), picked.end(), [](const auto& entry) { return HasAlignedColors(*entry.first); });
    std::vector<Extracted> taken(picked.size());
    for (size_t k = 0; k < picked.size(); ++k) {
        VymPointSet& set = *picked[k].first;
        const std::vector<uint64_t>& indices = picked[k].second;
        Extracted& out = taken[k];
        out.world = CalcInstanceWorldTransform(FirstParentInstance(set.GetParentBody()).get());
        const bool ownNormals = HasAlignedNormals(set);
        const bool ownColors = HasAlignedColors(set);
        const bool perPoint = HasPerPointSegments(set);
        RemoveIndexedElements(set.GetModifiablePoints(), indices, remove ? nullptr : &out.points);
        if (ownNormals)
            RemoveIndexedElements(set.GetModifiableNormals(), indices, normals && !remove ? &out.normals : nullptr);
        else if (!set.GetNormals().empty())
            set.GetModifiableNormals().clear();
        if (ownColors)
            RemoveIndexedElements(set.GetModifiableColors(), indices, colors && !remove ? &out.colors : nullptr);
        else if (!set.GetColors().empty())
            set.GetModifiableColors().clear();
        if (perPoint)
            RemoveIndexedElements(set.GetModifiableSegments(), indices, nullptr);
    }
    for (const auto& entry : picked)
        if (entry.first->GetPoints().empty())
            EraseShapeAndEmptyParents(entry.first);
    if (remove)
        return nullptr;

    // Where the new set goes.
    boost::intrusive_ptr<VymBody> body;
    InstancePtr holder;
    if (IsAttached(model, common) && common->GetChildBody()) {
        body = common->GetChildBody();
        holder = common;
    } else {
        boost::intrusive_ptr<VymAssembly> assembly = IsAttached(model, common) ? common->GetChildAssembly() : nullptr;
        if (!assembly)
            assembly = GetOrCreateRootAssembly(model);
        holder = CreateModelObject<VymInstance>(&model);
        holder->SetName(SegmentInstanceName(segment));
        body = CreateModelObject<VymBody>(&model);
        holder->SetChildBody(body);
        assembly->AddChildInstance(holder, false);
    }
    ON_Xform toTarget = CalcInstanceWorldTransform(holder.get());
    if (!toTarget.Invert())
        toTarget = ON_Xform::IdentityTransformation;

    Extracted all;
    for (const Extracted& part : taken) {
        const ON_Xform map = toTarget * part.world;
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
    auto result = CreateModelObject<VymPointSet>(&model);
    result->SetPoints(all.points);
    if (normals)
        result->SetNormals(all.normals);
    if (colors)
        result->SetColors(all.colors);
    result->SetSegments({segment});
    body->AddShape(result);
    return result;
}

} // namespace Vy
