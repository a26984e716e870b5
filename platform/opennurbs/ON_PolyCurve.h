// ON_PolyCurve: a chain of curves run one after the other, openNURBS's
// conventions.
//
// The polycurve owns its segment curves. Segment i is traversed as the
// polycurve parameter runs over [m_t[i], m_t[i+1]], mapped linearly onto the
// segment's own domain, so derivatives are scaled by the chain rule. Append
// gives a segment the parameters that continue the chain with the segment's
// own domain length (the first segment keeps its own domain). At an inner
// break the polycurve is evaluated on the segment after it, or the one
// before it when evaluated from below (side < 0). A default-constructed
// polycurve is empty (not valid).
//
// Copying duplicates every segment. Record (chunk version 1.0): segment
// count, two reserved ints (0), an empty bounding box, the parameter array
// (int count, then the doubles), then each segment as an object
// (ON_BinaryArchive::WriteObject). Reading accepts any 1.x record and
// refuses a count that does not match the segments and parameters read, or
// a segment that is not a curve. Same threading rules as ON_Object; nothing
// throws except std::bad_alloc.
#pragma once

#include "platform/opennurbs/ON_Curve.h"

#include <vector>

class ON_PolyCurve : public ON_Curve {
    ON_OBJECT_DECLARE(ON_PolyCurve)

public:
    ON_PolyCurve() = default;
    ON_PolyCurve(const ON_PolyCurve& src);
    ON_PolyCurve& operator=(const ON_PolyCurve& src);
    ~ON_PolyCurve() override;

    // Deletes every segment; the polycurve is empty again.
    void Destroy();

    // Appends curve as the last segment and takes ownership of it. False
    // (ownership stays with the caller) for nullptr, for the polycurve
    // itself, or for a curve whose domain does not increase.
    bool Append(ON_Curve* curve);

    int Count() const { return static_cast<int>(m_segment.size()); }
    // Segment i, still owned by the polycurve; nullptr for an index out of
    // range.
    ON_Curve* SegmentCurve(int segment_index) const;
    // [m_t[i], m_t[i+1]]; the empty interval for an index out of range.
    ON_Interval SegmentDomain(int segment_index) const;

    // Segments present, valid, of one dimension, with increasing
    // parameters; with more than one segment none may be closed and each
    // must start where the one before it ends.
    bool IsValid() const override;
    // The first segment's dimension; 0 when empty.
    int Dimension() const override;
    // The union of the segment boxes.
    ON_BoundingBox BoundingBox() const override;
    // Transforms every segment.
    bool Transform(const ON_Xform& xform) override;

    // [m_t[0], m_t[Count()]]; the empty interval when empty.
    ON_Interval Domain() const override;
    // Maps the segment parameters linearly onto [t0, t1].
    bool SetDomain(double t0, double t1) override;
    using ON_Curve::SetDomain;
    // Reverses the order of the segments and each segment; the parameters
    // are negated and reversed.
    bool Reverse() override;
    // One segment: that segment is closed. More: the chain has no gaps and
    // ends where it starts.
    bool IsClosed() const override;
    bool Evaluate(double t, int der_count, int v_stride, double* v, int side = 0,
                  int* hint = nullptr) const override;

    // The segments' spans, mapped into their parameter intervals.
    int SpanCount() const override;
    bool GetSpanVector(double* span_vector) const override;
    // The segments' NURBS forms over their parameter intervals, raised to
    // one degree (and all rational when one is), clamped and joined with
    // full-multiplicity knots at the breaks; the largest of the segments'
    // answers (0 when one has none or the polycurve is not valid).
    int GetNurbForm(ON_NurbsCurve& nurbs_curve, double tolerance = 0.0,
                    const ON_Interval* subdomain = nullptr) const override;
    int HasNurbForm() const override;
    // Two polycurves of copies of the segments, the segment under t split
    // (none at a break).
    bool Split(double t, ON_Curve*& left_side, ON_Curve*& right_side) const override;
    // Moves the start of the first (the end of the last) segment.
    bool SetStartPoint(ON_3dPoint start_point) override;
    bool SetEndPoint(ON_3dPoint end_point) override;
    bool Write(ON_BinaryArchive& archive) const override;
    bool Read(ON_BinaryArchive& archive) override;

private:
    // True when segment i+1 does not start where segment i ends.
    bool HasGapAt(std::size_t i) const;

    std::vector<ON_Curve*> m_segment; // owned
    std::vector<double> m_t;          // Count() + 1 parameters, or none
};
