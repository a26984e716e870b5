// Relations between a run on a model and the same run on its twin: the model
// moved far from the origin, scaled, mirrored or given in another order.
// The result of the twin, mapped back by the inverse of the change, must be
// the result of the model, within a tolerance stated relative to the model's
// size (never to its distance from the origin).
//
//   for (const Relation& r : Translations()) {
//       SCOPED_TRACE(Road("nearest point", r));
//       const ON_3dPoint base = Run(model);
//       const ON_3dPoint twin = Run(Twin(model, r));
//       EXPECT_TRUE(SamePoint(base, twin, r, size, 1e-12));
//   }
//
// The relations:
//   Translate(d)  every point moves by (d, -d, d) (by (d, -d) in the plane);
//                 d = 1e5, 1e6 and 1e8 (Translations());
//   Scale(s)      every point is multiplied by s about the origin; lengths
//                 go with s, areas with s^2, volumes with s^3; s = 1e-3, 1e3
//                 (Scales());
//   Mirror()      x becomes -x (a negative determinant); a closed solid's
//                 twin is wound the other way round so that it still faces
//                 out (Facing::Keep), or keeps its corner order (Facing::
//                 Follow: the mirror as a placement shows it, inside out);
//   Permute(seed) the same points in another order: vertices, triangles and
//                 the first corner of each triangle (its turn kept), points
//                 of a list; results are compared as sets.
// Value shifts of volumes (values + C with the level + C) are the volume
// roads' own: they move no point.
//
// Tolerances: `relative` times the model's size (the diagonal of its box),
// plus kPositionUlps units in the last place of the largest coordinate the
// base or its twin holds. That second term is the bound no run can beat: a
// point of the twin is held only to the doubles near where it lies (at 1e8
// they are 1.5e-8 apart), and the twin's input was rounded there before the
// run began. State any larger bound beside its case with its cause (single
// precision data, a grid's step), as a tolerance no larger than the cause.
#pragma once

#include <algorithm>
#include <cctype>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <functional>
#include <iomanip>
#include <limits>
#include <numeric>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>
#include <gtest/gtest.h>

#include "mesh/VyaMesh.h"
#include "platform/opennurbs/ON_BoundingBox.h"
#include "platform/opennurbs/ON_Point.h"
#include "platform/opennurbs/ON_Xform.h"

namespace Vy::Test::Invariance {

// Units in the last place of a coordinate that a twin's point may differ by
// without any fault: the input's own rounding where it lies, the output's,
// and the one rounding of a point built as a corner plus a weighted sum of
// edges.
inline constexpr double kPositionUlps = 4.0;

enum class Kind { Translate, Scale, Mirror, Permute };

// How a mirrored twin of a closed solid is wound.
enum class Facing {
    Keep,   // corners turned, so the twin faces out as the model does
    Follow, // corner order kept: the twin is the model's mirror image, inside out
};

struct Relation
{
    Kind kind = Kind::Translate;
    double amount = 0.0; // Translate: the offset along each axis; Scale: the factor
    unsigned seed = 0;   // Permute

    std::string Name() const
    {
        std::ostringstream text;
        switch (kind)
        {
        case Kind::Translate: text << "translated by " << amount; break;
        case Kind::Scale: text << "scaled by " << amount; break;
        case Kind::Mirror: text << "mirrored in x"; break;
        case Kind::Permute: text << "permuted (seed " << seed << ")"; break;
        }
        return text.str();
    }

    ON_3dVector Offset() const
    {
        return kind == Kind::Translate ? ON_3dVector(amount, -amount, amount) : ON_3dVector(0, 0, 0);
    }
    // The factor lengths go with (1 for every relation but Scale).
    double LengthFactor() const { return kind == Kind::Scale ? amount : 1.0; }
    // The factor a measure of dimension `power` goes with: 1 lengths, 2
    // areas, 3 volumes.
    double Factor(int power) const { return std::pow(LengthFactor(), power); }
    // Whether the change has a negative determinant.
    bool FlipsOrientation() const { return kind == Kind::Mirror; }

    ON_3dPoint Apply(const ON_3dPoint& p) const
    {
        switch (kind)
        {
        case Kind::Translate: return p + Offset();
        case Kind::Scale: return ON_3dPoint(p.x * amount, p.y * amount, p.z * amount);
        case Kind::Mirror: return ON_3dPoint(-p.x, p.y, p.z);
        case Kind::Permute: break;
        }
        return p;
    }
    ON_3dPoint Unapply(const ON_3dPoint& p) const
    {
        switch (kind)
        {
        case Kind::Translate: return p - Offset();
        case Kind::Scale: return ON_3dPoint(p.x / amount, p.y / amount, p.z / amount);
        case Kind::Mirror: return ON_3dPoint(-p.x, p.y, p.z);
        case Kind::Permute: break;
        }
        return p;
    }
    // In the plane: the first two coordinates of the 3-D change.
    ON_2dPoint Apply(const ON_2dPoint& p) const
    {
        const ON_3dPoint q = Apply(ON_3dPoint(p.x, p.y, 0.0));
        return ON_2dPoint(q.x, q.y);
    }
    ON_2dPoint Unapply(const ON_2dPoint& p) const
    {
        const ON_3dPoint q = Unapply(ON_3dPoint(p.x, p.y, 0.0));
        return ON_2dPoint(q.x, q.y);
    }
    // A direction or a displacement: translation leaves it, the others act on it.
    ON_3dVector ApplyToVector(const ON_3dVector& v) const
    {
        switch (kind)
        {
        case Kind::Scale: return amount * v;
        case Kind::Mirror: return ON_3dVector(-v.x, v.y, v.z);
        default: return v;
        }
    }
    ON_3dVector UnapplyToVector(const ON_3dVector& v) const
    {
        switch (kind)
        {
        case Kind::Scale: return (1.0 / amount) * v;
        case Kind::Mirror: return ON_3dVector(-v.x, v.y, v.z);
        default: return v;
        }
    }
    // The change as a transform (the identity for Permute).
    ON_Xform Xform() const
    {
        ON_Xform x(1.0);
        switch (kind)
        {
        case Kind::Translate: x.Translation(Offset()); break;
        case Kind::Scale: x.Scale(amount); break;
        case Kind::Mirror: x.Scale(-1.0, 1.0, 1.0); break;
        case Kind::Permute: break;
        }
        return x;
    }
};

inline Relation Translate(double d) { return {Kind::Translate, d, 0}; }
inline Relation Scale(double s) { return {Kind::Scale, s, 0}; }
inline Relation Mirror() { return {Kind::Mirror, 0.0, 0}; }
inline Relation Permute(unsigned seed) { return {Kind::Permute, 0.0, seed}; }

inline std::vector<Relation> Translations() { return {Translate(1e5), Translate(1e6), Translate(1e8)}; }
inline std::vector<Relation> Scales() { return {Scale(1e-3), Scale(1e3)}; }
// Every relation that moves points, then two orders.
inline std::vector<Relation> AllRelations()
{
    std::vector<Relation> all = Translations();
    for (const Relation& r : Scales())
        all.push_back(r);
    all.push_back(Mirror());
    all.push_back(Permute(1));
    all.push_back(Permute(2));
    return all;
}

// The text every failing case carries: which road, under which relation.
inline std::string Road(const std::string& road, const Relation& r) { return road + ", twin " + r.Name(); }

// A relation as a parameterised test's name ("translated_by_1e_05").
inline std::string TestName(const ::testing::TestParamInfo<Relation>& info)
{
    std::string name = info.param.Name();
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return name;
}

// One library entry as a road of a table: its run on a model and on the
// model's twin under a relation, and its run on input that is not finite or
// is extreme.
struct LibraryRoad
{
    const char* name;
    std::function<void(const Relation&)> twin;
    std::function<void()> refuse;
};

class LibraryRoads : public ::testing::TestWithParam<LibraryRoad>
{
protected:
    void Run(const std::vector<Relation>& relations)
    {
        for (const Relation& r : relations)
        {
            SCOPED_TRACE(Road(GetParam().name, r));
            GetParam().twin(r);
        }
    }
    void Refuse()
    {
        SCOPED_TRACE(GetParam().name);
        GetParam().refuse();
    }
};

// The relations over a table of roads (a function returning
// std::vector<LibraryRoad>), one test per relation group and road.
#define INVARIANCE_ROAD_TESTS(Suite, roads)                                                                         \
    class Suite : public ::Vy::Test::Invariance::LibraryRoads                                                       \
    {                                                                                                               \
    };                                                                                                              \
    TEST_P(Suite, TranslatedTwinGivesTheTranslatedResult) { Run(::Vy::Test::Invariance::Translations()); }          \
    TEST_P(Suite, ScaledTwinGivesTheScaledResult) { Run(::Vy::Test::Invariance::Scales()); }                        \
    TEST_P(Suite, MirroredTwinGivesTheMirroredResult) { Run({::Vy::Test::Invariance::Mirror()}); }                  \
    TEST_P(Suite, PermutedInputGivesTheSameResult)                                                                  \
    {                                                                                                               \
        Run({::Vy::Test::Invariance::Permute(1), ::Vy::Test::Invariance::Permute(2)});                              \
    }                                                                                                               \
    TEST_P(Suite, NonFiniteOrExtremeInputIsRefused) { Refuse(); }                                                   \
    INSTANTIATE_TEST_SUITE_P(Roads, Suite, ::testing::ValuesIn(roads()),                                            \
                             [](const ::testing::TestParamInfo<::Vy::Test::Invariance::LibraryRoad>& info) {        \
                                 return std::string(info.param.name);                                               \
                             })

// ---------------------------------------------------------------------------
// Orders

// A fixed shuffle of 0 .. n-1 for the seed: element i of the twin is
// element order[i] of the model.
inline std::vector<size_t> Permutation(size_t n, unsigned seed)
{
    std::vector<size_t> order(n);
    std::iota(order.begin(), order.end(), size_t(0));
    std::mt19937_64 generator(0x9e3779b97f4a7c15ull ^ seed);
    for (size_t i = n; i > 1; --i)
        std::swap(order[i - 1], order[std::uniform_int_distribution<size_t>(0, i - 1)(generator)]);
    return order;
}

template <class T>
std::vector<T> Permuted(const std::vector<T>& items, unsigned seed)
{
    const std::vector<size_t> order = Permutation(items.size(), seed);
    std::vector<T> out;
    out.reserve(items.size());
    for (size_t i : order)
        out.push_back(items[i]);
    return out;
}

// ---------------------------------------------------------------------------
// Twins

// Points of a list under the relation (Permute reorders them).
template <class P>
std::vector<P> Twin(const std::vector<P>& points, const Relation& r)
{
    if (r.kind == Kind::Permute)
        return Permuted(points, r.seed);
    std::vector<P> out;
    out.reserve(points.size());
    for (const P& p : points)
        out.push_back(r.Apply(p));
    return out;
}

using MeshPtr = boost::intrusive_ptr<VyaMeshPrimitive>;

// The twin of a mesh's vertices and triangles (no other array): the points
// changed by r; for Permute the vertices, the triangles and each triangle's
// first corner in another order.
inline MeshPtr Twin(const VyaMeshPrimitive& mesh, const Relation& r, Facing facing = Facing::Keep)
{
    const auto& vertices = *mesh.GetVertexArray();
    const auto& triangles = *mesh.GetVertexIndexArray();
    auto outVertices = std::make_shared<VyaMeshPrimitive::VertexArray>();
    auto outTriangles = std::make_shared<VyaMeshPrimitive::TriangleIndexArray>();
    if (r.kind == Kind::Permute)
    {
        const std::vector<size_t> vertexOrder = Permutation(vertices.size(), r.seed);
        std::vector<size_t> newIndex(vertices.size());
        for (size_t i = 0; i < vertexOrder.size(); ++i)
        {
            outVertices->push_back(vertices[vertexOrder[i]]);
            newIndex[vertexOrder[i]] = i;
        }
        const std::vector<size_t> triangleOrder = Permutation(triangles.size(), r.seed + 7919u);
        for (size_t i = 0; i < triangleOrder.size(); ++i)
        {
            const auto& t = triangles[triangleOrder[i]];
            const size_t turn = i % 3;
            outTriangles->emplace_back(newIndex[t[turn]], newIndex[t[(turn + 1) % 3]], newIndex[t[(turn + 2) % 3]]);
        }
    }
    else
    {
        for (const ON_3dPoint& p : vertices)
            outVertices->push_back(r.Apply(p));
        const bool turn = r.FlipsOrientation() && facing == Facing::Keep;
        for (const auto& t : triangles)
            outTriangles->push_back(turn ? VyaMeshPrimitive::TriangleIndex(t[0], t[2], t[1]) : t);
    }
    MeshPtr twin(new VyaMesh);
    twin->SetVertexArray(outVertices);
    twin->SetVertexIndexArray(outTriangles);
    return twin;
}

// ---------------------------------------------------------------------------
// Sizes and tolerances

inline double ModelSize(const ON_BoundingBox& box)
{
    return std::sqrt((box.m_max.x - box.m_min.x) * (box.m_max.x - box.m_min.x) +
                     (box.m_max.y - box.m_min.y) * (box.m_max.y - box.m_min.y) +
                     (box.m_max.z - box.m_min.z) * (box.m_max.z - box.m_min.z));
}
inline double ModelSize(const std::vector<ON_3dPoint>& points)
{
    ON_BoundingBox box;
    for (const ON_3dPoint& p : points)
        box.Set(p, true);
    return ModelSize(box);
}
inline double ModelSize(const std::vector<ON_2dPoint>& points)
{
    std::vector<ON_3dPoint> p3;
    for (const ON_2dPoint& p : points)
        p3.emplace_back(p.x, p.y, 0.0);
    return ModelSize(p3);
}
inline double ModelSize(const VyaMeshPrimitive& mesh) { return ModelSize(*mesh.GetVertexArray()); }

// The largest coordinate magnitude the twin of a model of this size, lying
// near the origin, holds under r, in the model's units.
inline double Reach(double size, const Relation& r)
{
    return size + (r.kind == Kind::Translate ? std::fabs(r.amount) : 0.0);
}

// Two lengths in the model's units count as one when they differ by no more
// than this: `relative` times the size plus the ulps of where the twin lies.
inline double LengthTolerance(double size, double relative, const Relation& r)
{
    return relative * size + kPositionUlps * DBL_EPSILON * Reach(size, r);
}

// ---------------------------------------------------------------------------
// Comparisons (model units; twin results are mapped back first)

inline ::testing::AssertionResult SamePoint(const ON_3dPoint& base, const ON_3dPoint& twin, const Relation& r,
                                            double size, double relative)
{
    const ON_3dPoint back = r.Unapply(twin);
    const double tolerance = LengthTolerance(size, relative, r);
    const double d = back.DistanceTo(base);
    if (d <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << std::setprecision(17) << "the twin's point " << twin.x << ", " << twin.y
                                         << ", " << twin.z << " maps back to " << back.x << ", " << back.y << ", "
                                         << back.z << ", " << d << " from the model's " << base.x << ", " << base.y
                                         << ", " << base.z << " (tolerance " << tolerance << ")";
}

inline ::testing::AssertionResult SamePoint(const ON_2dPoint& base, const ON_2dPoint& twin, const Relation& r,
                                            double size, double relative)
{
    return SamePoint(ON_3dPoint(base.x, base.y, 0.0), ON_3dPoint(twin.x, twin.y, 0.0), r, size, relative);
}

// A measure of dimension `power` (1 length, 2 area, 3 volume): the twin's is
// the model's times r.Factor(power), signs included; `sign` -1 where the
// relation turns the measure's sign (a signed area under a mirror).
inline ::testing::AssertionResult SameMeasure(double base, double twin, const Relation& r, int power, double size,
                                              double relative, double sign = 1.0)
{
    const double back = sign * twin / r.Factor(power);
    // The length tolerance, spread over the measure's other dimensions.
    const double tolerance = LengthTolerance(size, relative, r) * std::pow(size, power - 1) * power;
    if (std::fabs(back - base) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << std::setprecision(17) << "the twin's measure " << twin << " maps back to "
                                         << back << ", the model's is " << base << " (tolerance " << tolerance << ")";
}

// Triangles of two meshes as sets: as many of each, and every triangle of
// the twin, mapped back, lies on one of the model's (each used once) with its
// corners within the tolerance, in the same turn, or in the opposite turn
// where `turned` (a mirror with Facing::Keep turns them).
inline ::testing::AssertionResult SameTriangles(const VyaMeshPrimitive& base, const VyaMeshPrimitive& twin,
                                                const Relation& r, double size, double relative, bool turned)
{
    const auto& bv = *base.GetVertexArray();
    const auto& bt = *base.GetVertexIndexArray();
    const auto& tv = *twin.GetVertexArray();
    const auto& tt = *twin.GetVertexIndexArray();
    if (bt.size() != tt.size())
        return ::testing::AssertionFailure() << "the twin has " << tt.size() << " triangles, the model " << bt.size();
    const double tolerance = LengthTolerance(size, relative, r);
    struct Corners
    {
        ON_3dPoint p[3];
        double key = 0.0;
    };
    auto corners = [](const VyaMeshPrimitive::VertexArray& v, const VyaMeshPrimitive::TriangleIndex& t,
                      const Relation* back) {
        Corners c;
        for (int k = 0; k < 3; ++k)
            c.p[k] = back ? back->Unapply(v[t[k]]) : v[t[k]];
        c.key = (c.p[0].x + c.p[1].x + c.p[2].x) / 3.0;
        return c;
    };
    std::vector<Corners> model;
    for (const auto& t : bt)
        model.push_back(corners(bv, t, nullptr));
    std::sort(model.begin(), model.end(), [](const Corners& a, const Corners& b) { return a.key < b.key; });
    std::vector<bool> used(model.size(), false);
    for (size_t i = 0; i < tt.size(); ++i)
    {
        Corners c = corners(tv, tt[i], &r);
        if (turned)
            std::swap(c.p[1], c.p[2]);
        auto first = std::lower_bound(model.begin(), model.end(), c.key - tolerance,
                                      [](const Corners& a, double k) { return a.key < k; });
        bool found = false;
        for (auto it = first; it != model.end() && it->key <= c.key + tolerance && !found; ++it)
        {
            const size_t m = size_t(it - model.begin());
            if (used[m])
                continue;
            for (int turn = 0; turn < 3 && !found; ++turn)
            {
                bool same = true;
                for (int k = 0; k < 3 && same; ++k)
                    same = it->p[(turn + k) % 3].DistanceTo(c.p[k]) <= tolerance;
                if (same)
                    found = used[m] = true;
            }
        }
        if (!found)
            return ::testing::AssertionFailure()
                   << std::setprecision(17) << "triangle " << i << " of the twin, mapped back to (" << c.p[0].x << ", "
                   << c.p[0].y << ", " << c.p[0].z << ") (" << c.p[1].x << ", " << c.p[1].y << ", " << c.p[1].z
                   << ") (" << c.p[2].x << ", " << c.p[2].y << ", " << c.p[2].z << "), is none of the model's"
                   << (turned ? " turned" : "") << " (tolerance " << tolerance << ")";
    }
    return ::testing::AssertionSuccess();
}

// ---------------------------------------------------------------------------
// Non-finite and extreme input

inline std::vector<double> NonFiniteValues()
{
    return {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
            -std::numeric_limits<double>::infinity()};
}
// Finite values whose squares or sums overflow.
inline std::vector<double> ExtremeValues() { return {1e200, -1e300, DBL_MAX, -DBL_MAX}; }

inline bool IsFinite(const ON_3dPoint& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

} // namespace Vy::Test::Invariance
