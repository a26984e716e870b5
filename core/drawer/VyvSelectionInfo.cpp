/*
 * Implements selection records, each an instance path, a shape and an optional portion, and set
 * operations on sorted vectors of them. A null portion means that the whole shape is selected.
 * Path and shape alone form the key for ordering and equality, so two records that differ only in
 * their portion meet in the set operations, which then combine the portions. The operations rely
 * on their inputs being sorted by operator<, and changing the path or shape of a stored record can
 * break that order.
 */
#include "core/drawer/VyvSelectionInfo.h"

#include "core/model/VymAssembly.h"
#include "core/model/VymBody.h"
#include "core/model/VymInstance.h"
#include "core/model/VymShape.h"
#include "core/drawer/VyvSelectionPortion.h"

#include <algorithm>
#include <functional>

namespace Vy {

VyvSelectionInfo::VyvSelectionInfo() = default;

VyvSelectionInfo::VyvSelectionInfo(InstancePath path, boost::intrusive_ptr<VymShape> shape,
                                   std::shared_ptr<VyvSelectionPortion> portion)
    : m_instancePath(std::move(path)), m_shape(std::move(shape)), m_portion(std::move(portion))
{
}

VyvSelectionInfo::VyvSelectionInfo(const VyvSelectionInfo&) = default;
VyvSelectionInfo& VyvSelectionInfo::operator=(const VyvSelectionInfo&) = default;
VyvSelectionInfo::~VyvSelectionInfo() = default;

// Compares shape and instances by identity and ignores the portion; IsSamePortion compares that as
// well.
bool VyvSelectionInfo::operator==(const VyvSelectionInfo& other) const
{
    // The sizes must match before std::equal runs, since it reads as many elements from the other
    // path as this one has.
    if (m_shape != other.m_shape || m_instancePath.size() != other.m_instancePath.size())
        return false;
    return std::equal(m_instancePath.begin(), m_instancePath.end(), other.m_instancePath.begin(),
                      [](const auto& a, const auto& b) { return a.get() == b.get(); });
}

// Orders by shape address, then by path, where a path that is a prefix of another comes first. The
// order follows addresses, so it is not stable between program runs.
bool VyvSelectionInfo::operator<(const VyvSelectionInfo& other) const
{
    const std::less<const VymShape*> shapeLess;
    if (m_shape.get() != other.m_shape.get())
        return shapeLess(m_shape.get(), other.m_shape.get());
    return std::lexicographical_compare(m_instancePath.begin(), m_instancePath.end(), other.m_instancePath.begin(),
                                        other.m_instancePath.end(), [](const auto& a, const auto& b) {
                                            return std::less<const VymInstance*>()(a.get(), b.get());
                                        });
}

void VyvSelectionInfo::Reset()
{
    m_instancePath.clear();
    m_shape.reset();
    m_portion.reset();
}

// Rebuilds the path from the shape's place in the assembly tree and returns whether that place is
// unique. With several parents the first is followed, so the path is filled even when the result
// is false. Without a shape, body or parent instance the path stays empty and the result is true.
bool VyvSelectionInfo::AutoSetInstancePath()
{
    m_instancePath.clear();
    if (!m_shape)
        return true;
    VymBody* body = m_shape->GetBodyBelongTo();
    if (!body || body->GetParentInstances().empty())
        return true;
    bool unique = body->GetParentInstances().size() == 1;
    VymInstance* instance = body->GetParentInstances().front();
    // Climbs from the body towards the root and ends at an assembly without parent instances, so
    // the structure must have no cycles.
    for (;;) {
        // Instances without a transform are left out of the path, but the climb still passes
        // through them.
        if (instance->GetTransform())
            m_instancePath.emplace_back(instance);
        VymAssembly* assembly = instance->GetParentAssembly();
        if (!assembly || assembly->GetParentInstances().empty())
            break;
        if (assembly->GetParentInstances().size() > 1)
            unique = false;
        instance = assembly->GetParentInstances().front();
    }
    // Collected innermost first, stored outermost first: a climb through C, B, A, where B has no
    // transform, gives A, C.
    std::reverse(m_instancePath.begin(), m_instancePath.end());
    return unique;
}

bool VyvSelectionInfo::IsSamePortion(const VyvSelectionInfo& other) const
{
    if (!(*this == other))
        return false;
    // IsSame is asked only for two distinct, non-null portions. Otherwise pointer comparison
    // decides: two whole shapes match, while a whole shape and a portion do not, even if that
    // portion covers everything.
    if (m_portion && other.m_portion && m_portion != other.m_portion)
        return m_portion->IsSame(other.m_portion);
    return m_portion == other.m_portion;
}

namespace {

using Selection = std::vector<VyvSelectionInfo>;

// Needs a non-null portion. The shape is passed along because the complement depends on which ids
// exist on it.
std::shared_ptr<VyvSelectionPortion> ReverseOn(const VyvSelectionInfo& record)
{
    return record.m_portion->SetReverse(boost::intrusive_ptr<const VymShape>(record.m_shape.get()));
}

bool IsEmptyOn(const VyvSelectionInfo& record)
{
    return record.m_portion->IsEmpty(boost::intrusive_ptr<const VymShape>(record.m_shape.get()));
}

// Merges two sorted selections; `same` decides what a common entry becomes.
// An output that is one of the inputs receives the merge in its place.
template <class Same>
void Merge(const Selection& a, const Selection& b, Selection& out, Same&& same)
{
    // Appending to an output that is also an input would invalidate the iterators being read, so
    // the merge goes to a temporary first. A separate output keeps its contents and is appended
    // to.
    if (&out == &a || &out == &b) {
        Selection merged;
        Merge(a, b, merged, same);
        out.swap(merged);
        return;
    }
    out.reserve(out.size() + a.size() + b.size());
    auto ia = a.begin();
    auto ib = b.begin();
    // When neither record is less, they share a key and both sides advance. Keys 1, 3 merged with
    // 2, 3 give 1, 2 and one call of same for 3.
    while (ia != a.end() && ib != b.end()) {
        if (*ia < *ib)
            out.push_back(*ia++);
        else if (*ib < *ia)
            out.push_back(*ib++);
        else
            same(*ia++, *ib++, out);
    }
    // At least one input is used up here, so appending both remainders keeps the order.
    out.insert(out.end(), ia, a.end());
    out.insert(out.end(), ib, b.end());
}

} // namespace

void SetUnion(const Selection& a, const Selection& b, Selection& out)
{
    Merge(a, b, out, [](const VyvSelectionInfo& ra, const VyvSelectionInfo& rb, Selection& result) {
        VyvSelectionInfo merged = ra;
        // A whole shape absorbs any portion: ids {1, 2} with {2, 3} give {1, 2, 3}, but whole with
        // {1} stays null, that is, whole.
        merged.m_portion = ra.m_portion && rb.m_portion ? ra.m_portion->SetUnion(rb.m_portion) : nullptr;
        result.push_back(std::move(merged));
    });
}

void SetSymmetricDifference(const Selection& a, const Selection& b, Selection& out)
{
    // Whole against a portion leaves the portion's complement: on a shape with ids 0 to 3, whole
    // against {0, 1} gives {2, 3}.
    Merge(a, b, out, [](const VyvSelectionInfo& ra, const VyvSelectionInfo& rb, Selection& result) {
        VyvSelectionInfo merged;
        if (ra.m_portion && rb.m_portion) {
            merged = ra;
            merged.m_portion = ra.m_portion->SetSymmetricDifference(rb.m_portion);
        } else if (ra.m_portion) {
            merged = ra;
            merged.m_portion = ReverseOn(ra);
        } else if (rb.m_portion) {
            merged = rb;
            merged.m_portion = ReverseOn(rb);
        } else {
            return;   // whole against whole: the entry goes
        }
        // Equal portions cancel out. The record is then dropped rather than kept with nothing
        // selected; clearing its portion instead would select the whole shape.
        if (!IsEmptyOn(merged))
            result.push_back(std::move(merged));
    });
}

void AddUnion(const VyvSelectionInfo& record, Selection& selection)
{
    // The binary search needs a sorted selection, and inserting at the position found keeps it
    // sorted.
    auto it = std::lower_bound(selection.begin(), selection.end(), record);
    if (it == selection.end() || !(*it == record)) {
        selection.insert(it, record);
        return;
    }
    it->m_portion = it->m_portion && record.m_portion ? it->m_portion->SetUnion(record.m_portion) : nullptr;
}

void AddSymmetricDifference(const VyvSelectionInfo& record, Selection& selection)
{
    auto it = std::lower_bound(selection.begin(), selection.end(), record);
    if (it == selection.end() || !(*it == record)) {
        selection.insert(it, record);
        return;
    }
    // Same cases as the merging version, but applied in place. Reversing with the new record's
    // shape is equivalent, because equal keys mean the same shape.
    if (it->m_portion && record.m_portion)
        it->m_portion = it->m_portion->SetSymmetricDifference(record.m_portion);
    else if (it->m_portion)
        it->m_portion = ReverseOn(*it);
    else if (record.m_portion)
        it->m_portion = ReverseOn(record);
    else {
        selection.erase(it);
        return;
    }
    // Every branch that reaches this point has just assigned a portion, which IsEmptyOn needs;
    // whole against whole has already returned.
    if (IsEmptyOn(*it))
        selection.erase(it);
}

} // namespace Vy
