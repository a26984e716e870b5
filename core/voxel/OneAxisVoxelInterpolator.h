#pragma once
// Interpolation of voxel values along one line of voxels, linear or by
// natural cubic spline; the building block of the point sampler and of the
// up-sampling passes.
//
// Positions: voxel i of a line of n voxels covers [i, i + 1) and has its
// centre at i + 0.5; positions are floats in these units. Between centres the
// two enclosing voxels take part; below the first centre or at and above the
// last one the first or last interval is extended.
//
// Element types T: unsigned char, unsigned short, float, double, ON_3fVector,
// ON_3dVector. Interpolate returns T for the floating and vector types and an
// int already inside the range of T for the 8- and 16-bit types (nearest
// integer, halves away from zero; NaN gives 0). The spline limits float and
// double results to the finite range of the type.
//
// Lines of one voxel give that voxel everywhere (there is nothing to blend);
// lines of two voxels have zero second derivatives, so the spline equals
// linear interpolation. A line must hold at least one voxel. A position that
// is not a number is read as lying before the first centre, so no index ever
// leaves the line.
//
// An interpolator points into its caller's data, which must stay alive and
// unchanged while it is used; it belongs to one thread.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <vector>

#include "platform/opennurbs/ON_Point.h"

namespace Vy::detail {

// Precision and result types per element type. Value is the type in which a
// value is interpolated and in which second derivatives are kept; Real its
// scalar precision; Difference the precision of the spline's second
// differences.
template <class T>
struct VoxelInterpolationTraits;

template <class T, class Real_, class Difference_, int Max>
struct IntegerVoxelTraits
{
    using Result = int;
    using Value = Real_;
    using Real = Real_;
    using Difference = Difference_;
    static constexpr int kComponents = 1;
    static Value ToValue(T v) { return Value(v); }
    static Difference DifferenceComponent(T v, int) { return Difference(v); }
    static Real& Component(Value& v, int) { return v; }
    static Result Convert(Value v, bool /*spline*/)
    {
        if (!(v > 0.0f))
            return 0; // also NaN
        if (v >= Real(Max))
            return Max;
        return int(std::round(v));
    }
};

template <class T, class Real_>
struct FloatingVoxelTraits
{
    using Result = T;
    using Value = T;
    using Real = Real_;
    using Difference = double;
    static constexpr int kComponents = 1;
    static Value ToValue(T v) { return v; }
    static Difference DifferenceComponent(T v, int) { return Difference(v); }
    static Real& Component(Value& v, int) { return v; }
    static Result Convert(Value v, bool spline)
    {
        if (!spline)
            return v;
        constexpr T kMax = std::numeric_limits<T>::max();
        return std::clamp(v, -kMax, kMax);
    }
};

template <class V, class Real_>
struct VectorVoxelTraits
{
    using Result = V;
    using Value = V;
    using Real = Real_;
    using Difference = Real_;
    static constexpr int kComponents = 3;
    static Value ToValue(const V& v) { return v; }
    static Difference DifferenceComponent(const V& v, int c) { return v[c]; }
    static Real& Component(Value& v, int c) { return v[c]; }
    static Result Convert(const Value& v, bool) { return v; }
};

template <>
struct VoxelInterpolationTraits<unsigned char> : IntegerVoxelTraits<unsigned char, float, double, 255>
{
};
template <>
struct VoxelInterpolationTraits<unsigned short> : IntegerVoxelTraits<unsigned short, float, double, 65535>
{
};
template <>
struct VoxelInterpolationTraits<float> : FloatingVoxelTraits<float, float>
{
};
template <>
struct VoxelInterpolationTraits<double> : FloatingVoxelTraits<double, double>
{
};
template <>
struct VoxelInterpolationTraits<ON_3fVector> : VectorVoxelTraits<ON_3fVector, float>
{
};
template <>
struct VoxelInterpolationTraits<ON_3dVector> : VectorVoxelTraits<ON_3dVector, double>
{
};

// Stores an interpolation result as the element type.
template <class T>
T StoreVoxel(const typename VoxelInterpolationTraits<T>::Result& r)
{
    return static_cast<T>(r);
}

template <class T>
class OneAxisVoxelInterpolatorBase
{
public:
    using Traits = VoxelInterpolationTraits<T>;
    using Result = typename Traits::Result;
    using Value = typename Traits::Value;
    using Real = typename Traits::Real;

    virtual ~OneAxisVoxelInterpolatorBase() = default;
    // The value of the line at position x.
    virtual Result Interpolate(float x) const = 0;

protected:
    // line[0] is voxel 0; voxel i is line[i * step]; count >= 1.
    OneAxisVoxelInterpolatorBase(const T* line, size_t count, ptrdiff_t step)
        : m_pLine(line), m_nCount(count), m_nStep(step), m_fLastCentre(float(count) - 0.5f)
    {
    }

    // The voxel a, its neighbour b and the weight t of b (rule for lines of
    // two or more voxels): inside the range of centres a holds x, b is the
    // neighbour on x's side and t in [0, 0.5) the distance from a's centre;
    // outside, t is negative and extends the end interval.
    struct Span
    {
        size_t a;
        size_t b;
        float t;
    };
    Span Locate(float x) const
    {
        const float last = m_fLastCentre;
        if (!(x >= 0.5f)) // also NaN
            return {0, 1, std::isnan(x) ? 0.0f : x - 0.5f};
        if (x >= last)
        {
            const size_t a = m_nCount - 1;
            return {a, a - 1, last - x};
        }
        const float f = std::floor(x);
        const float r = std::round(x); // halves away from zero
        const size_t a = size_t(f);
        return {a, x < r ? a + 1 : a - 1, 0.5f - std::fabs(x - r)};
    }

    const T& Voxel(size_t i) const { return m_pLine[ptrdiff_t(i) * m_nStep]; }

    const T* m_pLine;
    size_t m_nCount;
    ptrdiff_t m_nStep;
    float m_fLastCentre;
};

template <class T, int N>
class OneAxisVoxelInterpolator;

// Linear interpolation.
template <class T>
class OneAxisVoxelInterpolator<T, 1> : public OneAxisVoxelInterpolatorBase<T>
{
    using Base = OneAxisVoxelInterpolatorBase<T>;

public:
    using typename Base::Result;
    using typename Base::Traits;
    using typename Base::Value;
    using typename Base::Real;

    OneAxisVoxelInterpolator(const T* line, size_t count, ptrdiff_t step) : Base(line, count, step) {}

    Result Interpolate(float x) const override
    {
        if (this->m_nCount == 1)
            return Traits::Convert(Traits::ToValue(this->Voxel(0)), false);
        const typename Base::Span s = this->Locate(x);
        const Real t = Real(s.t);
        const Value v = Traits::ToValue(this->Voxel(s.a)) * (Real(1) - t) + Traits::ToValue(this->Voxel(s.b)) * t;
        return Traits::Convert(v, false);
    }
};

// Natural cubic spline with unit spacing; the second derivatives are computed
// once, by the constructor.
template <class T>
class OneAxisVoxelInterpolator<T, 2> : public OneAxisVoxelInterpolatorBase<T>
{
    using Base = OneAxisVoxelInterpolatorBase<T>;

public:
    using typename Base::Result;
    using typename Base::Traits;
    using typename Base::Value;
    using typename Base::Real;
    using SecondDerivative = Value;

    OneAxisVoxelInterpolator(const T* line, size_t count, ptrdiff_t step)
        : Base(line, count, step), m_secondDerivatives(count)
    {
        ComputeSecondDerivatives(line, count, step, m_secondDerivatives.data());
    }

    Result Interpolate(float x) const override { return InterpolateSpline(m_secondDerivatives.data(), x); }

    // The spline value at x with the given second derivatives (one per voxel
    // of this line).
    Result InterpolateSpline(const SecondDerivative* d, float x) const
    {
        if (this->m_nCount == 1)
            return Traits::Convert(Traits::ToValue(this->Voxel(0)), true);
        const typename Base::Span span = this->Locate(x);
        const Real t = Real(span.t);
        const Real s = Real(1) - t;
        const Value ya = Traits::ToValue(this->Voxel(span.a));
        const Value yb = Traits::ToValue(this->Voxel(span.b));
        const Value v = ya * s + yb * t + (d[span.a] * (s * s * s - s) + d[span.b] * (t * t * t - t)) / Real(6);
        return Traits::Convert(v, true);
    }

    // Second derivatives of the natural cubic spline through the `count`
    // voxels first[0], first[step], ...; zero at both end centres. Writes
    // `count` values to `out`.
    static void ComputeSecondDerivatives(const T* first, size_t count, ptrdiff_t step, SecondDerivative* out)
    {
        using Difference = typename Traits::Difference;
        for (size_t i = 0; i < count; ++i)
            out[i] = SecondDerivative();
        if (count <= 2)
            return; // straight lines between the centres
        std::vector<SecondDerivative> u(count);
        const auto y = [&](size_t i) -> const T& { return first[ptrdiff_t(i) * step]; };
        for (int c = 0; c < Traits::kComponents; ++c)
        {
            for (size_t i = 1; i + 1 < count; ++i)
            {
                Real& di = Traits::Component(out[i], c);
                Real& ui = Traits::Component(u[i], c);
                const Real p = Real(0.5) * Traits::Component(out[i - 1], c) + Real(2);
                di = Real(-0.5) / p;
                ui = Real(Traits::DifferenceComponent(y(i + 1), c) - Difference(2) * Traits::DifferenceComponent(y(i), c) +
                          Traits::DifferenceComponent(y(i - 1), c));
                ui = (Real(6) * Real(0.5) * ui - Real(0.5) * Traits::Component(u[i - 1], c)) / p;
            }
            for (size_t k = count - 2; k >= 1; --k)
            {
                Real& dk = Traits::Component(out[k], c);
                dk = dk * Traits::Component(out[k + 1], c) + Traits::Component(u[k], c);
            }
        }
    }

private:
    std::vector<SecondDerivative> m_secondDerivatives;
};

} // namespace Vy::detail
