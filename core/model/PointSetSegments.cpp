/*
 * Deletes, merges and splits the segments of a model's point sets, where a segment is a 16-bit
 * value held either once for a whole set or once per point. The three model operations first
 * collect their objects with CollectOnce and then edit them, so erasing or adding shapes does not
 * disturb the walk. Each returns whether it changed something. Points, normals, colours and
 * per-point segments are parallel arrays, so the helpers test the lengths before they change the
 * points and then edit the arrays together.
 */
#include "core/model/PointSetSegments.h"

#include "core/model/EraseShapeAndEmptyParents.h"
#include "core/model/PlaneSymbol.h"
#include "core/model/CreateModelObject.h"
#include "core/model/RuntimeClassDownCast.h"
#include "core/model/VyaElementCollectVisitor.h"
#include "core/model/VymBody.h"
#include "core/model/VymModel.h"
#include "core/model/VymPointSet.h"

#include <algorithm>
#include <unordered_set>

namespace Vy {

namespace {

// Every object of class T in the model's tree, in walk order, each once.
template <class T>
std::vector<boost::intrusive_ptr<T>> CollectOnce(VymModel& model)
{
    // The visitor may hand over the same object more than once, so addresses already seen are
    // skipped. The result holds references, which keep an object alive while a caller takes it out
    // of the tree.
    VyaElementCollectVisitor<T> visitor;
    model.Traverse(visitor);
    std::vector<boost::intrusive_ptr<T>> result;
    std::unordered_set<const T*> seen;
    for (const auto& element : visitor.GetElements())
        if (seen.insert(element.get()).second)
            result.push_back(element);
    return result;
}

// Keeps the entries whose flag in `keep` is set, in order, in place.
template <class T>
void Compact(std::vector<T>& values, const std::vector<bool>& keep)
{
    // `out` never runs ahead of `i`, so a write lands only on an entry already read. With a, b, c,
    // d and the flags 1, 0, 1, 1 the front becomes a, c, d and the size 3. `keep` must be at least
    // as long as `values`.
    size_t out = 0;
    for (size_t i = 0; i < values.size(); ++i)
        if (keep[i])
            values[out++] = values[i];
    values.resize(out);
}

// Removes the points whose segment value is listed, with their normals,
// colours and values; normals or colours of another length go.
void RemoveListedPoints(VymPointSet& set, const SegmentFlags& listed)
{
    const std::vector<unsigned short>& segments = set.GetSegments();
    // The flags are worked out before any array shrinks. The caller must have checked that there
    // is one segment value per point, or `keep` would not fit the points.
    std::vector<bool> keep(segments.size());
    for (size_t i = 0; i < segments.size(); ++i)
        keep[i] = !listed[segments[i]];
    // Both tests compare with the point count, so they have to run before the points are
    // compacted.
    const bool normals = HasAlignedNormals(set);
    const bool colors = HasAlignedColors(set);
    Compact(set.GetModifiablePoints(), keep);
    if (normals)
        Compact(set.GetModifiableNormals(), keep);
    else if (!set.GetNormals().empty())
        set.GetModifiableNormals().clear();
    if (colors)
        Compact(set.GetModifiableColors(), keep);
    else if (!set.GetColors().empty())
        set.GetModifiableColors().clear();
    // A single point left over leaves a single value, which then reads as the value of the whole
    // set: 3, 5, 3 without segment 3 becomes just 5, still correct.
    Compact(set.GetModifiableSegments(), keep);
}

bool AnyListed(const std::vector<unsigned short>& values, const SegmentFlags& listed)
{
    return std::any_of(values.begin(), values.end(), [&](unsigned short v) { return listed[v]; });
}

// The first set receives the points of the others (in order), the others go.
// Normals and colours stay only when every set has them for each point; a
// set without points has none to lack.
void JoinInto(const std::vector<boost::intrusive_ptr<VymPointSet>>& sets)
{
    VymPointSet& first = *sets.front();
    // Decided before the first set grows, since its own arrays are measured against its point
    // count too.
    const bool normals = std::all_of(sets.begin(), sets.end(), [](const auto& s) {
        return s->GetPoints().empty() || HasAlignedNormals(*s);
    });
    const bool colors = std::all_of(sets.begin(), sets.end(), [](const auto& s) {
        return s->GetPoints().empty() || HasAlignedColors(*s);
    });
    // Leftover normals of a first set without points are cleared as well, so that the appended
    // ones start at index 0 beside their points.
    if ((!normals || !HasAlignedNormals(first)) && !first.GetNormals().empty())
        first.GetModifiableNormals().clear();
    if ((!colors || !HasAlignedColors(first)) && !first.GetColors().empty())
        first.GetModifiableColors().clear();
    for (size_t k = 1; k < sets.size(); ++k)
    {
        const VymPointSet& other = *sets[k];
        if (other.GetPoints().empty())
            continue;
        auto& points = first.GetModifiablePoints();
        points.insert(points.end(), other.GetPoints().begin(), other.GetPoints().end());
        if (normals)
        {
            auto& target = first.GetModifiableNormals();
            target.insert(target.end(), other.GetNormals().begin(), other.GetNormals().end());
        }
        if (colors)
        {
            auto& target = first.GetModifiableColors();
            target.insert(target.end(), other.GetColors().begin(), other.GetColors().end());
        }
    }
    // Erased only after all the points are copied. The first set stays in its body, and its single
    // segment value now covers the joined points, so the sets passed in must share that value.
    for (size_t k = 1; k < sets.size(); ++k)
        EraseShapeAndEmptyParents(sets[k]);
}

} // namespace

// Order is lost and a repeated id sets the same flag again, so callers that need the first id must
// take it from the list.
SegmentFlags MakeSegmentFlags(const std::vector<uint16_t>& ids)
{
    SegmentFlags flags;
    for (uint16_t id : ids)
        flags.set(id);
    return flags;
}

// One value always means the whole set, even for a set of one point, so at least two are required
// here.
bool HasPerPointSegments(const VymPointSet& set)
{
    return set.GetSegments().size() >= 2 && set.GetSegments().size() == set.GetPoints().size();
}

// False for a set without points, which is why JoinInto tests for that case separately.
bool HasAlignedNormals(const VymPointSet& set)
{
    return !set.GetNormals().empty() && set.GetNormals().size() == set.GetPoints().size();
}

bool HasAlignedColors(const VymPointSet& set)
{
    return !set.GetColors().empty() && set.GetColors().size() == set.GetPoints().size();
}

bool DeleteSegments(VymModel& model, const SegmentFlags& listed)
{
    bool changed = false;
    for (const auto& set : CollectOnce<VymPointSet>(model))
    {
        // A set that an earlier step or a running tool took out stays out.
        if (!set->GetParentBody())
            continue;
        const std::vector<unsigned short>& segments = set->GetSegments();
        // A single value stands for all the points, so the set goes as a whole or stays as a
        // whole.
        if (segments.size() == 1)
        {
            if (!listed[segments.front()])
                continue;
            EraseShapeAndEmptyParents(set);
            changed = true;
            continue;
        }
        // A set whose segment count fits neither form is left alone, because its values cannot be
        // matched to points.
        if (!HasPerPointSegments(*set) || !AnyListed(segments, listed))
            continue;
        RemoveListedPoints(*set, listed);
        if (set->GetPoints().empty())
            EraseShapeAndEmptyParents(set);
        changed = true;
    }
    // Plane symbols carry at most one segment, so a listed one is erased whole; one without a
    // segment or a parent body is passed over.
    for (const auto& symbol : CollectOnce<PlaneSymbol>(model))
    {
        const boost::optional<uint16_t> id = symbol->GetSegmentId();
        if (!id || !listed[*id] || !symbol->GetParentBody())
            continue;
        EraseShapeAndEmptyParents(symbol);
        changed = true;
    }
    return changed;
}

bool MergeSegments(VymModel& model, const std::vector<uint16_t>& ids)
{
    if (ids.size() < 2)
        return false;
    const SegmentFlags listed = MakeSegmentFlags(ids);
    // The first id is the one that survives: with 4, 7, 9 every 7 and 9 becomes 4. It is flagged
    // as listed too, so that sets already holding 4 are gathered for the join.
    const unsigned short target = ids.front();
    bool changed = false;
    for (const auto& body : CollectOnce<VymBody>(model))
    {
        std::vector<boost::intrusive_ptr<VymPointSet>> singles;
        const std::vector<boost::intrusive_ptr<VymShape>> shapes(body->GetShapes().begin(), body->GetShapes().end());
        for (const auto& shape : shapes)
        {
            if (auto* symbol = RuntimeClassDownCast<PlaneSymbol>(shape.get()))
            {
                const boost::optional<uint16_t> id = symbol->GetSegmentId();
                if (id && listed[*id] && *id != target)
                {
                    symbol->SetSegmentId(target);
                    changed = true;
                }
                continue;
            }
            auto* set = RuntimeClassDownCast<VymPointSet>(shape.get());
            if (!set)
                continue;
            const std::vector<unsigned short>& segments = set->GetSegments();
            if (segments.size() == 1)
            {
                if (!listed[segments.front()])
                    continue;
                if (segments.front() != target)
                {
                    set->GetModifiableSegments().front() = target;
                    changed = true;
                }
                // Collected whether or not the value had to change; all the sets in `singles` now
                // hold the target, as JoinInto needs.
                singles.emplace_back(set);
                continue;
            }
            if (segments.size() < 2 || !AnyListed(segments, listed))
                continue;
            std::vector<unsigned short>& values = set->GetModifiableSegments();
            for (unsigned short& v : values)
                if (listed[v])
                    v = target;
            // When every point ends up in the target segment the array shrinks to the one-value
            // form: 7, 4, 9 becomes 4, 4, 4 and then just 4.
            if (std::all_of(values.begin(), values.end(), [&](unsigned short v) { return v == target; }))
                values.resize(1);
            changed = true;
        }
        // The list is made anew for each body, so sets are joined only with others in the same
        // body. Joining counts as a change even when no value was rewritten.
        if (singles.size() >= 2)
        {
            JoinInto(singles);
            changed = true;
        }
    }
    return changed;
}

bool SeparatePointSetsBySegment(VymModel& model)
{
    bool changed = false;
    for (const auto& source : CollectOnce<VymPointSet>(model))
    {
        const boost::intrusive_ptr<VymBody> body(source->GetParentBody());
        if (!body || !HasPerPointSegments(*source))
            continue;
        const std::vector<unsigned short>& segments = source->GetSegments();
        const SegmentFlags present = MakeSegmentFlags(std::vector<uint16_t>(segments.begin(), segments.end()));
        // Maps a segment value to the index of its part. For the segments 9, 2, 9 the ascending
        // loop gives slot[2] = 0 and slot[9] = 1, so part 0 receives point 1 and part 1 receives
        // points 0 and 2.
        std::vector<size_t> slot(65536, 0);
        std::vector<boost::intrusive_ptr<VymPointSet>> parts;
        for (size_t value = 0; value < present.size(); ++value)
        {
            if (!present[value])
                continue;
            slot[value] = parts.size();
            auto part = CreateModelObject<VymPointSet>(source->GetModel());
            // The one-value form also keeps a later call from splitting the part again.
            part->SetSegments({static_cast<unsigned short>(value)});
            // The parts stand for the set: what the user gave it stays, a
            // hidden set's parts are hidden too.
            part->SetName(source->GetName());
            part->SetColor(source->GetColor());
            part->SetVisible(source->IsVisible());
            body->AddShape(part);
            parts.push_back(part);
        }
        // Filled locally and set once each, so that a part hears one notice
        // per array, not one per point.
        struct Arrays
        {
            std::vector<ON_3fPoint> points;
            std::vector<ON_3fVector> normals;
            std::vector<ON_Color> colors;
        };
        std::vector<Arrays> arrays(parts.size());
        // Normals or colours that do not match the points one to one are not carried over to the
        // parts.
        const bool normals = HasAlignedNormals(*source);
        const bool colors = HasAlignedColors(*source);
        for (size_t i = 0; i < segments.size(); ++i)
        {
            Arrays& part = arrays[slot[segments[i]]];
            part.points.push_back(source->GetPoints()[i]);
            if (normals)
                part.normals.push_back(source->GetNormals()[i]);
            if (colors)
                part.colors.push_back(source->GetColors()[i]);
        }
        for (size_t k = 0; k < parts.size(); ++k)
        {
            parts[k]->SetPoints(arrays[k].points);
            if (normals)
                parts[k]->SetNormals(arrays[k].normals);
            if (colors)
                parts[k]->SetColors(arrays[k].colors);
        }
        // The body already holds at least one part, so it cannot become empty here and the plain
        // erase is enough. The source's arrays had to be read before this.
        body->EraseShape(source);
        changed = true;
    }
    return changed;
}

} // namespace Vy
