// Polyhedron: the boundary loop onto the square or the circle, and the free
// boundary that may follow the square.
#include "app/simulate/PCBCGSolver.h"
#include "app/simulate/Polyhedron.h"
#include "app/simulate/UnfoldRefused.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <utility>

namespace {

// The square's side positions are sums of edge lengths; a sum that should be
// a whole side may miss it by rounding (ten steps of 0.1 sum to
// 0.9999999999999999), so a position this close below a corner counts as the
// corner.
constexpr double kCornerTolerance = 1e-9;

double Cotangent(double cosine)
{
    return cosine / std::sqrt(1.0 - cosine * cosine);
}

} // namespace

void Polyhedron::MapBoundary()
{
    // Vertices without a triangle have no place in a development.
    for (int32_t i = 0; i < m_n; ++i) {
        if (m_triangleCount[static_cast<size_t>(i)] == 0)
            throw UnfoldRefused(UnfoldText::kUnusedVertex);
    }
    if (m_nb == 0)
        throw UnfoldRefused(UnfoldText::kClosed);

    // Edges between two boundary vertices, less those that two or more
    // triangles share.
    std::vector<std::pair<int32_t, int32_t>> pairs;
    for (const Triangle& t : m_triangles) {
        for (int corner = 0; corner < 3; ++corner) {
            const int32_t p = t[corner], q = t[(corner + 1) % 3];
            if (IsBoundary(p) && IsBoundary(q))
                pairs.emplace_back(p, q);
        }
    }
    const auto linkPairsHolding = [this](int32_t p, int32_t q) {
        int count = 0;
        const IDList* tail = m_linkTail[static_cast<size_t>(p)];
        for (const IDList* a = m_linkHead[static_cast<size_t>(p)]->next; a != tail; a = a->next->next)
            count += a->id == q || a->next->id == q;
        return count;
    };
    std::erase_if(pairs,
                  [&](const std::pair<int32_t, int32_t>& e) { return linkPairsHolding(e.first, e.second) >= 2; });

    double length = 0.0;
    std::vector<std::vector<size_t>> pairsAt(static_cast<size_t>(m_n));
    for (size_t k = 0; k < pairs.size(); ++k) {
        length += m_tool.Distance(m_points[static_cast<size_t>(pairs[k].first)],
                                  m_points[static_cast<size_t>(pairs[k].second)]);
        pairsAt[static_cast<size_t>(pairs[k].first)].push_back(k);
        pairsAt[static_cast<size_t>(pairs[k].second)].push_back(k);
    }

    // One loop means: every boundary vertex ends exactly two boundary edges.
    // A bowtie vertex ends four, an edge of three triangles none.
    for (int32_t i = 0; i < m_n; ++i) {
        if (IsBoundary(i) && pairsAt[static_cast<size_t>(i)].size() != 2)
            throw UnfoldRefused(UnfoldText::kNotOneLoop);
    }

    int32_t start = m_options.startVertex;
    if (start < 0) {
        for (start = 0; start < m_n && !IsBoundary(start); ++start) {
        }
    }
    if (start >= m_n || !IsBoundary(start))
        throw UnfoldRefused(UnfoldText::kNotOneLoop);

    // The walk takes, from the current vertex, the first pair in list order
    // that leads to an unvisited vertex; it ends when there is none.
    std::vector<char> visited(static_cast<size_t>(m_n), 0);
    m_boundaryOrder.assign(1, start);
    visited[static_cast<size_t>(start)] = 1;
    int32_t current = start;
    for (;;) {
        int32_t next = -1;
        for (size_t k : pairsAt[static_cast<size_t>(current)]) {
            const int32_t other = pairs[k].first == current ? pairs[k].second : pairs[k].first;
            if (!visited[static_cast<size_t>(other)]) {
                next = other;
                break;
            }
        }
        if (next < 0)
            break;
        visited[static_cast<size_t>(next)] = 1;
        m_boundaryOrder.push_back(next);
        current = next;
    }
    if (m_boundaryOrder.size() != static_cast<size_t>(m_nb) || m_nb < 3)
        throw UnfoldRefused(UnfoldText::kNotOneLoop);
    if (!(length > 0.0) || !std::isfinite(length))
        throw UnfoldRefused(UnfoldText::kDegenerate);

    const size_t count = m_boundaryOrder.size();
    if (m_options.boundaryShape == 1) {
        for (size_t k = 0; k < count; ++k) {
            const double angle = 2.0 * std::numbers::pi * static_cast<double>(k) / static_cast<double>(m_nb);
            m_u[static_cast<size_t>(m_boundaryOrder[k])] = 0.5 * std::cos(angle);
            m_v[static_cast<size_t>(m_boundaryOrder[k])] = 0.5 * std::sin(angle);
        }
    } else {
        // Arc length in units of a quarter of the loop: each side of the
        // square takes one quarter; the first vertex past a corner is pulled
        // onto it, the corners in the order (1, 0), (1, 1), (0, 1).
        const double quarter = length / 4.0;
        double s = 0.0;
        int corner = 0;
        for (size_t k = 0; k + 1 < count; ++k) {
            const size_t i = static_cast<size_t>(m_boundaryOrder[k]);
            const int side = s < 1.0 - kCornerTolerance   ? 0
                             : s < 2.0 - kCornerTolerance ? 1
                             : s < 3.0 - kCornerTolerance ? 2
                                                          : 3;
            if (side > 0 && corner == side - 1) {
                s = side;   // the first vertex past the corner takes it
                corner = side;
            }
            const double square[4][2] = {{s, 0.0}, {1.0, s - 1.0}, {3.0 - s, 1.0}, {0.0, 4.0 - s}};
            m_u[i] = square[side][0];
            m_v[i] = square[side][1];
            s += m_tool.Distance(m_points[i], m_points[static_cast<size_t>(m_boundaryOrder[k + 1])]) / quarter;
        }
        // The last vertex closes the loop on the side u = 0, as far above
        // (0, 0) as its edge back to the first vertex is long.
        const size_t last = static_cast<size_t>(m_boundaryOrder.back());
        m_u[last] = 0.0;
        m_v[last] = std::clamp(4.0 - s, 0.0, 1.0);
    }
    for (int32_t i = 0; i < m_n; ++i) {
        if (IsInterior(i)) {
            m_u[static_cast<size_t>(i)] = 0.5;
            m_v[static_cast<size_t>(i)] = 0.5;
        }
    }
}

// The boundary is let free: two boundary vertices stay pinned, every other
// vertex solves a conformal (cotangent) balance, with a boundary term that
// couples u and v across the boundary edges.
void Polyhedron::FreeBoundary()
{
    // f: the first boundary vertex with two neighbours (a corner of the
    // mesh), else the lowest-index boundary vertex; g: the boundary vertex
    // farthest from f in the current (u, v).
    int32_t f = -1;
    for (int32_t i = 0; i < m_n && f < 0; ++i) {
        if (IsBoundary(i) && m_neighbourCount[static_cast<size_t>(i)] == 2)
            f = i;
    }
    for (int32_t i = 0; i < m_n && f < 0; ++i) {
        if (IsBoundary(i))
            f = i;
    }
    if (f < 0)
        f = 0;
    int32_t g = -1;
    double farthest = -1.0;
    for (int32_t i = 0; i < m_n; ++i) {
        if (!IsBoundary(i))
            continue;
        const double du = m_u[static_cast<size_t>(i)] - m_u[static_cast<size_t>(f)];
        const double dv = m_v[static_cast<size_t>(i)] - m_v[static_cast<size_t>(f)];
        const double d = std::sqrt(du * du + dv * dv);
        if (d > farthest) {
            farthest = d;
            g = i;
        }
    }

    // A boundary vertex's fan runs from o (angle 0) to t (angle pi), its
    // two neighbours along the boundary loop.
    std::vector<std::pair<int32_t, int32_t>> fanEnds(static_cast<size_t>(m_n), {-1, -1});
    for (int32_t i = 0; i < m_n; ++i) {
        const size_t si = static_cast<size_t>(i);
        if (IsInterior(i)) {
            MakePolarMap(i, 2.0 * std::numbers::pi, m_neighbourHead[si]->next->id);
        } else {
            MakePolarMap(i, std::numbers::pi, FirstBoundaryPolarNeighbour(i));
            fanEnds[si] = {m_polarHead[si]->next->id, m_polarTail[si]->back->id};
        }
    }
    SortPolarLists();

    // Cotangent weights: the angles opposite the edge (j, l) in its triangles.
    for (int32_t j = 0; j < m_n; ++j) {
        const size_t sj = static_cast<size_t>(j);
        for (PolarList* node : PolarNodes(j)) {
            double w = 0.0;
            for (const IDList* a = m_linkHead[sj]->next; a != m_linkTail[sj]; a = a->next->next) {
                int32_t opposite = -1;
                if (a->id == node->id)
                    opposite = a->next->id;
                else if (a->next->id == node->id)
                    opposite = a->id;
                if (opposite < 0)
                    continue;
                const size_t so = static_cast<size_t>(opposite);
                const double angle = m_tool.Angle(m_points[so], m_points[sj], m_points[static_cast<size_t>(node->id)]);
                w += Cotangent(std::cos(angle));
            }
            node->weight = w;
        }
    }

    std::vector<double> total(static_cast<size_t>(m_n), 0.0);
    int64_t elements = m_n;
    for (int32_t j = 0; j < m_n; ++j) {
        for (PolarList* node : PolarNodes(j))
            total[static_cast<size_t>(j)] += node->weight;
        if (j != f && j != g)
            elements += m_neighbourCount[static_cast<size_t>(j)] + (IsBoundary(j) ? 2 : 0);
    }
    const int64_t capacity = 2 * elements + 2;
    if (capacity > std::numeric_limits<int32_t>::max())
        throw UnfoldRefused(UnfoldText::kBadIndex);

    const int32_t size = 2 * m_n;
    PCBCGSolver solver(size, static_cast<int>(capacity));
    auto& index = solver.Index();
    auto& value = solver.Value();
    std::vector<double> b(static_cast<size_t>(size) + 1, 0.0);
    int32_t k = size + 2;
    index[1] = k;
    for (int32_t row = 1; row <= size; ++row) {
        const bool vRow = row > m_n;
        const int32_t j = vRow ? row - 1 - m_n : row - 1;
        const size_t sj = static_cast<size_t>(j);
        if (j == f || j == g) {
            value[static_cast<size_t>(row)] = 1.0;
            b[static_cast<size_t>(row)] = vRow ? m_v[sj] : m_u[sj];
            index[row + 1] = k;
            continue;
        }
        value[static_cast<size_t>(row)] = -1.0;
        std::vector<std::pair<int32_t, double>> elementsOfRow;
        const std::vector<PolarList*> nodes = PolarNodes(j);
        for (PolarList* node : nodes)
            elementsOfRow.emplace_back((vRow ? m_n : 0) + node->id + 1, node->weight / total[sj]);
        if (IsBoundary(j)) {
            const auto [o, t] = fanEnds[sj];
            // u row: +1/W at v of o, -1/W at v of t; v row: +1/W at u of t,
            // -1/W at u of o.
            if (o >= 0 && t >= 0) {
                const double inverse = 1.0 / total[sj];
                if (!vRow) {
                    elementsOfRow.emplace_back(m_n + o + 1, inverse);
                    elementsOfRow.emplace_back(m_n + t + 1, -inverse);
                } else {
                    elementsOfRow.emplace_back(t + 1, inverse);
                    elementsOfRow.emplace_back(o + 1, -inverse);
                }
            }
        }
        std::sort(elementsOfRow.begin(), elementsOfRow.end());
        for (const auto& [column, element] : elementsOfRow) {
            index[static_cast<size_t>(k)] = column;
            value[static_cast<size_t>(k)] = element;
            ++k;
        }
        index[row + 1] = k;
    }

    std::vector<double> x(static_cast<size_t>(size) + 1, 0.0);
    for (size_t i = 0; i < static_cast<size_t>(m_n); ++i) {
        x[i + 1] = m_u[i];
        x[i + 1 + static_cast<size_t>(m_n)] = m_v[i];
    }
    const int itmax = m_n <= 20000 ? 2000 : m_n <= 50000 ? 5000 : 10000;
    int iter = 0;
    double err = 0.0;
    const bool converged = solver.linbcg(size, b, x, 1, m_options.solverTolerance, itmax, iter, err);
    EmptyPolarLists();
    for (double value : x) {
        if (!std::isfinite(value))
            throw UnfoldRefused(UnfoldText::kNotConverged);
    }
    if (!converged)
        throw UnfoldRefused(UnfoldText::kNotConverged);
    for (size_t i = 0; i < static_cast<size_t>(m_n); ++i) {
        if (static_cast<int32_t>(i) != f && static_cast<int32_t>(i) != g) {
            m_u[i] = x[i + 1];
            m_v[i] = x[i + 1 + static_cast<size_t>(m_n)];
        }
    }
}
