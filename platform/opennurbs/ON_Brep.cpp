#include "platform/opennurbs/ON_Brep.h"

#include "platform/opennurbs/ON_BinaryArchive.h"
#include "platform/opennurbs/ON_BoundingBox.h"
#include "platform/opennurbs/ON_Xform.h"

#include <stdexcept>

ON_OBJECT_IMPLEMENT(ON_Brep, ON_Geometry, "60B5DBC5-E660-11d3-BFE4-0010830122F0")

namespace {

template <class T> std::vector<std::unique_ptr<T>> DuplicateList(const std::vector<std::unique_ptr<T>>& list)
{
    std::vector<std::unique_ptr<T>> copy;
    copy.reserve(list.size());
    for (const auto& item : list)
        copy.emplace_back(item ? static_cast<T*>(item->Duplicate()) : nullptr);
    return copy;
}

} // namespace

ON_Brep::ON_Brep(const ON_Brep& other)
    : ON_Geometry(other), m_C2(DuplicateList(other.m_C2)), m_C3(DuplicateList(other.m_C3)),
      m_S(DuplicateList(other.m_S)), m_V(other.m_V), m_E(other.m_E), m_T(other.m_T), m_L(other.m_L),
      m_F(other.m_F)
{
}

ON_Brep& ON_Brep::operator=(const ON_Brep& other)
{
    if (this != &other) {
        ON_Brep copy(other);
        *this = std::move(copy);
    }
    return *this;
}

ON_Brep::~ON_Brep() = default;

ON_BoundingBox ON_Brep::BoundingBox() const
{
    ON_BoundingBox box;
    for (const ON_BrepVertex& v : m_V)
        box.Set(v.point, true);
    for (const auto& s : m_S) {
        if (s)
            box.Union(s->BoundingBox());
    }
    return box;
}

bool ON_Brep::Transform(const ON_Xform& xform)
{
    bool ok = true;
    for (ON_BrepVertex& v : m_V)
        v.point = xform * v.point;
    for (auto& c : m_C3) {
        if (c && !c->Transform(xform))
            ok = false;
    }
    for (auto& s : m_S) {
        if (s && !s->Transform(xform))
            ok = false;
    }
    return ok;
}

const ON_Surface* ON_Brep::SurfaceOf(const ON_BrepTrim& trim) const
{
    if (!IsValidIndex(m_L, trim.m_li))
        return nullptr;
    const int fi = m_L[static_cast<std::size_t>(trim.m_li)].m_fi;
    if (!IsValidIndex(m_F, fi))
        return nullptr;
    const int si = m_F[static_cast<std::size_t>(fi)].m_si;
    return IsValidIndex(m_S, si) ? m_S[static_cast<std::size_t>(si)].get() : nullptr;
}

const ON_Curve* ON_Brep::EdgeCurveOf(const ON_BrepEdge& edge) const
{
    return IsValidIndex(m_C3, edge.m_c3i) ? m_C3[static_cast<std::size_t>(edge.m_c3i)].get() : nullptr;
}

bool ON_Brep::Read(ON_BinaryArchive&)
{
    throw std::logic_error("reading B-rep records of 3dm files is not built yet");
}
