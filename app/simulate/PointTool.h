#pragma once
// Point3d, Point2d and PointTool: the small point types of the mesh unfolding
// and the formulas it measures with (lengths, angles, areas, the partial
// derivatives of a triangle's parameterisation, the weights that keep a
// vertex's neighbourhood shape). PointTool keeps no state; any thread may use
// its own or a shared one.

struct Point3d
{
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
};

struct Point2d
{
    double x = 0.0;
    double y = 0.0;
};

// The four numbers of PointTool::OppositeBarycentric.
struct OppositeWeights
{
    double o0 = 0.0;
    double o1 = 0.0;
    double o2 = 0.0;
    double o3 = 0.0;
};

class PointTool
{
public:
    virtual ~PointTool() = default;

    // b - a.
    Point3d Difference(const Point3d& a, const Point3d& b) const;
    double Distance(const Point3d& p, const Point3d& q) const;
    double Dot(const Point3d& a, const Point3d& b) const;
    double Length(const Point3d& a) const;
    Point3d Cross(const Point3d& a, const Point3d& b) const;
    // The angle at `centre` between a - centre and b - centre, in [0, pi]; the
    // cosine is clamped to [-1, 1] first, so rounding never yields a NaN. 0
    // when either side has no length.
    double Angle(const Point3d& centre, const Point3d& a, const Point3d& b) const;

    // The signed area of the plane triangle (u0, v0), (u1, v1), (u2, v2),
    // positive when counter-clockwise; exactly 0 is returned as 1, so that the
    // stretch formulas dividing by it stay finite.
    double ParamArea(double u0, double v0, double u1, double v1, double u2, double v2) const;
    // The partial derivatives, with respect to u and to v, of the linear map
    // that carries the plane triangle (u_k, v_k) onto the 3-D triangle P_k;
    // `area` is ParamArea of the plane triangle.
    Point3d StretchS(const Point3d& p0, const Point3d& p1, const Point3d& p2, double v0, double v1, double v2,
                     double area) const;
    Point3d StretchT(const Point3d& p0, const Point3d& p1, const Point3d& p2, double u0, double u1, double u2,
                     double area) const;

    // For plane points: o0 = 1 / (signed distance from P to the line AB,
    // positive when P, A, B run counter-clockwise), and (o1, o2, o3) =
    // -o0 (tA, tB, tC) with (tC, tA, tB) the barycentric coordinates of P in
    // the triangle (C, A, B). Infinite or not a number when P lies on AB or
    // C on AB; the caller avoids such sectors.
    OppositeWeights OppositeBarycentric(const Point2d& p, const Point2d& a, const Point2d& b,
                                        const Point2d& c) const;
};
