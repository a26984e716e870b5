#pragma once
// VyaUVLoopReCreator: re-creates the UV trim curves of the co-edges of one
// B-rep loop on the base NURBS surface of its face, from the 3-D edges.
//
// The co-edges keep their order. For each one the terminal UV points are
// found afresh by projecting points just inside the edge curve's ends and
// then the edge's vertices onto the surface, with two alternatives where the
// edge lies on the seam of a closed surface and the direction against the
// edge decided by the side of the parameter rectangle an edge runs along.
// The alternatives are chained into at most two candidate loops, degenerate
// co-edges are inserted where the loop passes a pole, and the candidate whose
// UV area has the expected sign wins; each co-edge then gets a new UV curve
// (a VyaNurbsUVCurve recording the edge parameter of every UV point).
//
// Execute changes the loop only when it succeeds, all at once (the edge
// curves' primitives may already have become cached NURBS curves). Caller's
// thread; exceptions of the curve classes pass through.

#include <array>
#include <list>
#include <memory>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "core/nurbs/VyaNeighborSurfaceNodeFinder.h"
#include "platform/opennurbs/ON_Point.h"

class ON_NurbsSurface;

namespace Vy {

class VyaNurbsCurve;
class VyaNurbsUVCurve;
class VymLoop;
class VymTEdge;
class VymVertex;

class VyaUVLoopReCreator
{
public:
    enum Error
    {
        Success = 0,
        TerminalUVFailed = 1,
        SurfaceTreeFailed = 2,
        UVCurveFailed = 3,
        LoopInvalid = 4,
        DirectionUndecided = 5,
    };

    struct TEdgeSide
    {
        bool m_bValid = false;
        bool m_bReversed = false;
        ON_2dPoint m_uvStart{0, 0};
        ON_2dPoint m_uvEnd{0, 0};
        boost::intrusive_ptr<VymVertex> m_pStartVertex;
        boost::intrusive_ptr<VymVertex> m_pEndVertex;
        std::shared_ptr<const VyaNurbsUVCurve> m_pCurve;
    };

    struct BothTEdge
    {
        boost::intrusive_ptr<VymTEdge> m_pTEdge;
        TEdgeSide m_sides[2];
        bool m_bStartSingular = false; // in the direction of the 3-D edge
        bool m_bEndSingular = false;

        TEdgeSide& Selected() { return m_sides[m_sides[0].m_bValid ? 0 : 1]; }
        const TEdgeSide& Selected() const { return m_sides[m_sides[0].m_bValid ? 0 : 1]; }
    };

    VyaUVLoopReCreator(bool force, bool keepTerminals, double tolerance, std::shared_ptr<const ON_NurbsSurface> surface,
                       double secondTolerance);
    ~VyaUVLoopReCreator();
    VyaUVLoopReCreator(const VyaUVLoopReCreator&) = delete;
    VyaUVLoopReCreator& operator=(const VyaUVLoopReCreator&) = delete;

    // Outer: the loop must run counter-clockwise in UV (positive area).
    Error Execute(bool outer, boost::intrusive_ptr<VymLoop> loop) const;
    std::shared_ptr<const ON_NurbsSurface> GetBaseSurface() const { return m_pSurface; }

private:
    using Candidates = std::list<BothTEdge>;

    bool IsNeedReCreate(boost::intrusive_ptr<const VymLoop> loop) const;
    bool CanUseExistUVTerminal(boost::intrusive_ptr<const VymLoop> loop) const;
    bool CalcTerminalUVForNonDegenTEdge(bool outer, BothTEdge& record) const;
    // The steps of CalcTerminalUVForNonDegenTEdge: UVs per end of the edge.
    using EndUVs = std::vector<ON_2dPoint>[2];
    bool TrimCurveEndHints(const BothTEdge& record, ON_2dPoint (&hints)[2]) const;
    bool CollectEndCandidates(const VyaNurbsCurve* curve, const ON_SurfaceTreeNode* root, bool haveHints,
                              const ON_2dPoint (&hints)[2], EndUVs& candidates) const;
    bool BalanceEndCandidates(EndUVs& candidates) const;
    bool ProjectEdgeVertices(const boost::intrusive_ptr<VymVertex> (&vertices)[2], const EndUVs& candidates,
                             const ON_SurfaceTreeNode* root, BothTEdge& record, EndUVs& results) const;
    bool PlaceTEdgeSides(bool outer, BothTEdge& record, const EndUVs& candidates, const EndUVs& results,
                         const boost::intrusive_ptr<VymVertex> (&vertices)[2]) const;
    bool ValidateLoop(bool outer, const Candidates& records, std::array<Candidates, 2>* out) const;
    bool CreateUVCurve(BothTEdge& record) const;
    void UpdateUVCurve(const BothTEdge& record) const;
    double CalcLoopArea(const Candidates& records) const;
    // 0 none; the singular side p lies on: 1 west, 2 east, 3 south, 4 north.
    int IsDegenerate(const ON_2dPoint& p) const;

    bool m_bForce;
    bool m_bKeepTerminals;
    double m_dTolerance;
    double m_dSecondTolerance;
    std::shared_ptr<const ON_NurbsSurface> m_pSurface;
    int m_nSingular[4] = {0, 0, 0, 0}; // west, east, south, north
    std::unique_ptr<VyaNeighborSurfaceNodeFinder> m_pFinder;
    double m_dUTolerance = 1e-6;
    double m_dVTolerance = 1e-6;
    double m_dUMin = 0, m_dUMax = 0, m_dVMin = 0, m_dVMax = 0;
};

} // namespace Vy
