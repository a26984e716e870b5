// Polyhedron: polar maps of vertex neighbourhoods and the weights that make
// each interior vertex an average of its neighbours.
#include "app/simulate/Polyhedron.h"
#include "app/simulate/UnfoldRefused.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <unordered_set>

namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;

double Cotangent(double cosine) { return cosine / std::sqrt(1.0 - cosine * cosine); }

double HalfAngleTangent(double cosine)
{
    return 1.0 + cosine == 0.0 ? 1.0 : std::sqrt((1.0 - cosine) / (1.0 + cosine));
}

} // namespace

void Polyhedron::MakePolarMaps()
{
    for (int32_t i = 0; i < m_n; ++i) {
        if (!IsInterior(i))
            continue;
        CheckFan(i);
        MakePolarMap(i, kTwoPi, m_neighbourHead[static_cast<size_t>(i)]->next->id);
    }
}

// The triangles around an interior vertex must form one fan oriented alike:
// every neighbour starts exactly one link pair and ends exactly one, and
// following them from one neighbour visits all before coming back.
void Polyhedron::CheckFan(int32_t vertex) const
{
    const size_t i = static_cast<size_t>(vertex);
    std::unordered_set<int32_t> firsts, seconds;
    for (const IDList* a = m_linkHead[i]->next; a != m_linkTail[i]; a = a->next->next) {
        if (!firsts.insert(a->id).second || !seconds.insert(a->next->id).second)
            throw UnfoldRefused(UnfoldText::kNotOriented);
    }
    if (firsts != seconds || firsts.size() != static_cast<size_t>(m_neighbourCount[i]))
        throw UnfoldRefused(UnfoldText::kNotOriented);
}

// The polar map of one vertex: its neighbours in the turn of its triangles,
// starting at `firstNeighbour` with angle 0, each next one at the previous
// angle plus the 3-D angle between them, scaled so that the angles of a whole
// fan sum to angleScale.
void Polyhedron::MakePolarMap(int32_t vertex, double angleScale, int32_t firstNeighbour)
{
    const size_t i = static_cast<size_t>(vertex);
    const Point3d& centre = m_points[i];
    double theta = 0.0;
    for (const IDList* a = m_linkHead[i]->next; a != m_linkTail[i]; a = a->next->next)
        theta += m_tool.Angle(centre, m_points[static_cast<size_t>(a->id)], m_points[static_cast<size_t>(a->next->id)]);
    if (!(theta > 0.0))
        throw UnfoldRefused(UnfoldText::kDegenerate);

    std::unordered_set<int32_t> placed = {firstNeighbour};
    int32_t current = firstNeighbour;
    double angle = 0.0;
    m_set.AppendPolar(current, m_polarTail[i], m_tool.Distance(m_points[static_cast<size_t>(current)], centre), 0.0);
    while (static_cast<int32_t>(placed.size()) < m_neighbourCount[i]) {
        int32_t next = -1;
        for (const IDList* a = m_linkHead[i]->next; a != m_linkTail[i]; a = a->next->next) {
            if (a->id == current) {
                next = a->next->id;
                break;
            }
        }
        if (next < 0 || !placed.insert(next).second)
            throw UnfoldRefused(UnfoldText::kNotOriented);
        const Point3d& p = m_points[static_cast<size_t>(next)];
        angle += m_tool.Angle(centre, m_points[static_cast<size_t>(current)], p) * angleScale / theta;
        m_set.AppendPolar(next, m_polarTail[i], m_tool.Distance(p, centre), angle);
        current = next;
    }
}

// Where the open fan of a boundary vertex starts: the neighbour that starts a
// link pair and ends none; without one, the first member of the first link
// pair that is a boundary vertex.
int32_t Polyhedron::FirstBoundaryPolarNeighbour(int32_t vertex) const
{
    const size_t i = static_cast<size_t>(vertex);
    std::unordered_set<int32_t> seconds;
    for (const IDList* a = m_linkHead[i]->next; a != m_linkTail[i]; a = a->next->next)
        seconds.insert(a->next->id);
    int32_t fallback = -1;
    for (const IDList* a = m_linkHead[i]->next; a != m_linkTail[i]; a = a->next->next) {
        if (!seconds.count(a->id))
            return a->id;
        if (fallback < 0 && IsBoundary(a->id))
            fallback = a->id;
    }
    if (fallback < 0)
        throw UnfoldRefused(UnfoldText::kNotOriented);
    return fallback;
}

void Polyhedron::ComputeWeights()
{
    switch (m_options.weightKind) {
    case 1:
        UniformWeights();
        break;
    case 2:
        HarmonicWeights();
        break;
    case 3:
        MixedWeights();
        break;
    case 4:
        MeanValueWeights();
        break;
    default:
        ShapePreservingWeights();
        break;
    }
    // A vertex whose weights are not all numbers (a fan folded flat) falls
    // back to the plain average of its neighbours.
    for (int32_t i = 0; i < m_n; ++i) {
        if (!IsInterior(i))
            continue;
        const std::vector<PolarList*> nodes = PolarNodes(i);
        const bool finite = std::all_of(nodes.begin(), nodes.end(),
                                        [](const PolarList* node) { return std::isfinite(node->weight); });
        if (!finite) {
            for (PolarList* node : nodes)
                node->weight = 1.0 / static_cast<double>(nodes.size());
        }
    }
}

// Each neighbour k adds, with the factor 1 / h^2 (h the distance from the
// centre to the sector's far side), the barycentric coordinates of the centre
// in the triangle of k and the sector opposite k; the sums are then divided by
// the sum of the factors. A sector of pi or more has the centre on or beyond
// its far side and adds nothing; a vertex left with no sector at all takes
// the plain average.
void Polyhedron::ShapePreservingWeights()
{
    for (int32_t i = 0; i < m_n; ++i) {
        if (!IsInterior(i))
            continue;
        const std::vector<PolarList*> nodes = PolarNodes(i);
        const size_t d = nodes.size();
        std::vector<double> weight(d, 0.0);
        double sum = 0.0;
        const auto plane = [](const PolarList* node) {
            return Point2d{node->r * std::cos(node->angle), node->r * std::sin(node->angle)};
        };
        for (size_t k = 0; k < d; ++k) {
            double opposite = nodes[k]->angle + std::numbers::pi;
            if (opposite >= kTwoPi)
                opposite -= kTwoPi;
            size_t l = d - 1;
            for (size_t s = 0; s + 1 < d; ++s) {
                if (nodes[s]->angle <= opposite && opposite <= nodes[s + 1]->angle) {
                    l = s;
                    break;
                }
            }
            const size_t l1 = l + 1 < d ? l + 1 : 0;
            const double width = l1 != 0 ? nodes[l1]->angle - nodes[l]->angle : kTwoPi - nodes[l]->angle;
            if (width >= std::numbers::pi)
                continue;
            const Point2d c = plane(nodes[k]);
            const Point2d a = plane(nodes[l]);
            const Point2d b = l1 != 0 ? plane(nodes[l1]) : Point2d{nodes[0]->r, 0.0};
            const OppositeWeights o = m_tool.OppositeBarycentric(Point2d{}, a, b, c);
            weight[k] -= o.o3 * o.o0;
            weight[l] -= o.o1 * o.o0;
            weight[l1] -= o.o2 * o.o0;
            sum -= o.o0 * o.o0;
        }
        for (size_t k = 0; k < d; ++k)
            nodes[k]->weight = sum != 0.0 ? -weight[k] / sum : 1.0 / static_cast<double>(d);
    }
}

void Polyhedron::UniformWeights()
{
    for (int32_t i = 0; i < m_n; ++i) {
        if (!IsInterior(i))
            continue;
        for (PolarList* node : PolarNodes(i))
            node->weight = 1.0 / m_neighbourCount[static_cast<size_t>(i)];
    }
}

// Sets each interior vertex's weights from the 3-D positions of the vertex,
// the neighbour, and the neighbours before and after it in polar order, then
// divides them by their sum.
void Polyhedron::NeighbourWeights(const NeighbourWeight& weightOf)
{
    for (int32_t i = 0; i < m_n; ++i) {
        if (!IsInterior(i))
            continue;
        const std::vector<PolarList*> nodes = PolarNodes(i);
        const size_t d = nodes.size();
        const Point3d& pi = m_points[static_cast<size_t>(i)];
        for (size_t k = 0; k < d; ++k) {
            const Point3d& pj = m_points[static_cast<size_t>(nodes[k]->id)];
            const Point3d& next = m_points[static_cast<size_t>(nodes[(k + 1) % d]->id)];
            const Point3d& previous = m_points[static_cast<size_t>(nodes[(k + d - 1) % d]->id)];
            nodes[k]->weight = weightOf(pi, previous, pj, next);
        }
    }
    NormaliseWeights();
}

void Polyhedron::HarmonicWeights()
{
    const auto area = [this](const Point3d& a, const Point3d& b, const Point3d& c) {
        const double value = m_tool.Length(m_tool.Cross(m_tool.Difference(a, b), m_tool.Difference(a, c))) / 2.0;
        return value == 0.0 ? 1.0 : value;
    };
    const auto squared = [this](const Point3d& a, const Point3d& b) {
        const double d = m_tool.Distance(a, b);
        return d * d;
    };
    NeighbourWeights([&](const Point3d& pi, const Point3d& pp, const Point3d& pj, const Point3d& pn) {
        const double ij = squared(pj, pi);
        return (squared(pn, pj) + squared(pn, pi) - ij) / area(pi, pj, pn) +
               (squared(pp, pj) + squared(pp, pi) - ij) / area(pi, pp, pj);
    });
}

void Polyhedron::MixedWeights()
{
    const double lambda = m_options.mixFactor;
    NeighbourWeights([&](const Point3d& pi, const Point3d& pp, const Point3d& pj, const Point3d& pn) {
        const double alpha = m_tool.Angle(pp, pi, pj);
        const double beta = m_tool.Angle(pn, pi, pj);
        const double gamma = m_tool.Angle(pj, pi, pp);
        const double delta = m_tool.Angle(pj, pi, pn);
        double length = m_tool.Distance(pi, pj);
        if (length == 0.0)
            length = 1.0;
        return lambda * (Cotangent(std::cos(alpha)) + Cotangent(std::cos(beta))) +
               (1.0 - lambda) * (Cotangent(std::cos(gamma)) + Cotangent(std::cos(delta))) / (length * length);
    });
}

void Polyhedron::MeanValueWeights()
{
    NeighbourWeights([&](const Point3d& pi, const Point3d& pp, const Point3d& pj, const Point3d& pn) {
        double length = m_tool.Distance(pi, pj);
        if (length == 0.0)
            length = 1.0;
        return (HalfAngleTangent(std::cos(m_tool.Angle(pi, pp, pj))) +
                HalfAngleTangent(std::cos(m_tool.Angle(pi, pj, pn)))) /
               length;
    });
}

// Divides each interior vertex's weights by their sum (a sum of exactly 0 is
// kept as it is).
void Polyhedron::NormaliseWeights()
{
    for (int32_t i = 0; i < m_n; ++i) {
        if (!IsInterior(i))
            continue;
        const std::vector<PolarList*> nodes = PolarNodes(i);
        double sum = 0.0;
        for (const PolarList* node : nodes)
            sum += node->weight;
        if (sum == 0.0)
            continue;
        for (PolarList* node : nodes)
            node->weight /= sum;
    }
}

// Relinks every polar list in ascending neighbour index, the order of the
// elements of the vertex's matrix rows.
void Polyhedron::SortPolarLists()
{
    for (int32_t i = 0; i < m_n; ++i) {
        std::vector<PolarList*> nodes = PolarNodes(i);
        std::stable_sort(nodes.begin(), nodes.end(),
                         [](const PolarList* a, const PolarList* b) { return a->id < b->id; });
        PolarList* previous = m_polarHead[static_cast<size_t>(i)];
        for (PolarList* node : nodes) {
            previous->next = node;
            node->back = previous;
            previous = node;
        }
        previous->next = m_polarTail[static_cast<size_t>(i)];
        m_polarTail[static_cast<size_t>(i)]->back = previous;
    }
}
