#pragma once
// Two debugging commands on B-rep faces.
//
// CCheckFaceCommand (3-D view, 32895, "フェース検査"): asks for a tolerance
// (ToleranceDialog, 0.1 in [0.0001, 1], its default section), then lets the
// user pick faces (rubber band allowed, faces only, guide "フェースをピック")
// again and again; for each pick it runs the geometric checks on every
// picked face and shows which failed, with the greatest value measured, in a
// message box ("エラーなし" when none failed). Cancel in the dialog, Esc at
// a pick or a pick without faces ends it. The checks may replace edge
// curves' primitives by NURBS curves carrying their polylines; nothing else
// in the model changes.
//
// CountFaceCommand (B-rep view, 33009, "フェース数カウント(&C)"): shows
// "[フェース数] (<n>個)" for the faces of the view's model (CollectAllFaces:
// a body under two instances counts twice) in the report dialog.
//
// User-interface thread only; the pick runs a modal message loop.

#include "app/frame/TarnwickUninterruptCommand.h"

#include <set>
#include <string>

#include <boost/intrusive_ptr.hpp>

namespace Vy {
class VymFace;
class VyvView;
} // namespace Vy

using PickedFaceSet = std::set<boost::intrusive_ptr<Vy::VymFace>>;

// One face pick in the view into `faces` (added to what it holds); the
// view's tool is put back on every way out. True when the pick ended
// normally and the set holds a face.
bool PickFaces(Vy::VyvView* view, PickedFaceSet& faces);

// What the checks of one pick found: each flag with the greatest value
// measured (-1 when none was measured).
struct FaceCheckFindings
{
    bool loopIntersection = false;
    bool edgeVertexGap = false;
    bool curveSurfaceGap = false;
    bool narrowSurface = false;
    bool seamFault = false;
    double maxEdgeVertexGap = -1.0;
    double maxCurveSurfaceGap = -1.0;
    double maxSurfaceWidth = -1.0;
    double maxSeamDistance = -1.0;
};

// Runs the face checks at tolerance `tol` on every face of the set. A face
// without a NURBS surface fails the curve-surface check without a value and
// skips the width check.
FaceCheckFindings CheckFaces(double tol, const PickedFaceSet& faces);

// The report of the findings, one line per failed check ("エラーなし" when
// none failed).
std::wstring FormatFaceCheckReport(const FaceCheckFindings& findings);

class CCheckFaceCommand : public TarnwickUninterruptCommand
{
public:
    explicit CCheckFaceCommand(Vy::VyvView* view) : m_pView(view) {}

protected:
    void OnCommand() override;

private:
    Vy::VyvView* m_pView;
};

class CountFaceCommand : public TarnwickUninterruptCommand
{
public:
    explicit CountFaceCommand(Vy::VyvView* view) : m_pView(view) {}

protected:
    void OnCommand() override;

private:
    Vy::VyvView* m_pView;
};
