#pragma once
// The offsets of the "ポリゴン演算" menu: both ask for an amount with
// OffsetDialog, put a copy of the command view's model into the other main
// view (its model reset first; the command view's model is never changed),
// move the vertices of the copy's meshes (made editable, each primitive
// once), give that view the command view's camera and report the time
// ("%lf sec"). Without another view they say so before the dialog and change
// nothing; cancel changes nothing; a user's stop of the tessellation ends
// the command silently with the copy unmoved. The cylindrical offset refuses
// a model whose grid would be too large before it copies anything, and both
// refuse, just as early, an amount that would turn a triangle over (its face
// vector no longer within a right angle of the old one, or not finite: an
// inward amount past a thin part's middle, or one so large that neighbouring
// vertices pass each other), naming the amount and the number of triangles,
// or a closed mesh inside out (its signed volume no longer on the side it
// was: an inward amount far larger than the mesh carries every vertex
// through the middle, each triangle keeping its direction).
//
// OffsetMeshCommand (33055, "微小オフセット"): every vertex moves by the
// amount along its area-weighted unit normal (OffsetMeshesAlongNormals).
//
// OffsetCylinderCommand (33109, "円柱座標オフセット"): every vertex moves in
// cylindrical coordinates about the z axis, radially and along z, by the
// amount times a smoothed, normalised field of the surface normals sampled
// on an (r, z) grid of 0.1-unit cells (OffsetInCylindricalCoordinates);
// the deformation is rotationally symmetric.
//
// OffsetDialog (201, "微小オフセット"): the amount "オフセット量" (edit 1059,
// any finite number, 0 at first), remembered as "EDIT_OFFSET" (the double's
// 8 bytes) in section "OffsetDialog" when accepted; a stored value of
// another size is ignored.
//
// User-interface thread only (the grid smoothing runs OpenMP loops).

#include "app/frame/TarnwickUninterruptCommand.h"
#include "app/frame/RememberedValueDialog.h"
#include "platform/opennurbs/ON_Point.h"

#include <cmath>
#include <cstddef>
#include <vector>

#include <boost/intrusive_ptr.hpp>
#include <boost/multi_array.hpp>

namespace Vy {
class VyaMeshPrimitive;
class VyvView;
} // namespace Vy

class OffsetDialog : public RememberedValueDialog<double>
{
public:
    enum { IDD = 201 };
    static constexpr int IDC_OFFSET = 1059;

    explicit OffsetDialog(CWnd* parent = nullptr);

    double& m_offset = m_value;
};

class OffsetCylinderCommand : public TarnwickUninterruptCommand
{
public:
    explicit OffsetCylinderCommand(Vy::VyvView* view) : m_pView(view) {}

protected:
    void OnCommand() override;

private:
    Vy::VyvView* m_pView;
};

class OffsetMeshCommand : public TarnwickUninterruptCommand
{
public:
    explicit OffsetMeshCommand(Vy::VyvView* view) : m_pView(view) {}

protected:
    void OnCommand() override;

private:
    Vy::VyvView* m_pView;
};

// ---- Normal offset -------------------------------------------------------------
// Moves each vertex by `offset` along the unit sum of the face vectors
// (p1 - p0) x (p2 - p1) (twice the area) of the triangles at it, all face
// vectors taken before anything moves. Primitives that share a vertex array
// move it once, with the triangles of all of them; a primitive listed twice
// counts once. A vertex without triangles, with a zero sum, or with a
// coordinate that is not finite stays; faces with such a corner add
// nothing. Normals, colours and indices are not changed. Throws
// std::out_of_range "vertex index out of range" before moving anything.
void OffsetMeshesAlongNormals(const std::vector<boost::intrusive_ptr<Vy::VyaMeshPrimitive>>& primitives,
                              double offset);
// The same for one primitive.
void OffsetPrimitiveAlongNormals(boost::intrusive_ptr<Vy::VyaMeshPrimitive> primitive, double offset);

// ---- Cylindrical offset -------------------------------------------------------
// The deformation of OffsetCylinderCommand, in place on the vertex arrays
// (each distinct array once). Vertices with a coordinate that is not finite
// are left where they are and take no part. Throws std::length_error when
// the (r, z) grid would exceed kMaxOffsetGridCells cells (a model far from
// the axis or very tall), and std::out_of_range "vertex index out of range",
// both before anything moves.
constexpr size_t kMaxOffsetGridCells = size_t{1} << 24;
void OffsetInCylindricalCoordinates(std::vector<boost::intrusive_ptr<Vy::VyaMeshPrimitive>>& primitives,
                                    double offset);
// The std::length_error that OffsetInCylindricalCoordinates would throw for
// these meshes' grid, without changing anything: the command asks it of the
// command view's meshes before it replaces the other view's model.
void CheckCylindricalOffsetGrid(const std::vector<boost::intrusive_ptr<const Vy::VyaMeshPrimitive>>& primitives);

// (sqrt(x^2 + y^2), atan2(y, x), z) of each pointed-to point.
template <class PointerIt, class OutIt>
void ToCylindricalCoordinates(PointerIt first, PointerIt last, OutIt out)
{
    for (; first != last; ++first, ++out) {
        const ON_3dPoint& p = **first;
        *out = ON_3dPoint(std::hypot(p.x, p.y), std::atan2(p.y, p.x), p.z);
    }
}

// Writes (r cos(angle), r sin(angle), z) through each pointer, pairwise,
// until either range ends.
template <class CylIt, class PointerIt>
void FromCylindricalCoordinates(CylIt first, CylIt last, PointerIt pointer, PointerIt pointerLast)
{
    for (; first != last && pointer != pointerLast; ++first, ++pointer) {
        const ON_3dPoint& c = *first;
        **pointer = ON_3dPoint(c.x * std::cos(c.y), c.x * std::sin(c.y), c.z);
    }
}

// weights[i] = exp(-0.5 i^2 / variance) for every element.
void FillGaussianWeights(double variance, std::vector<double>& weights);

// One line of a row-major grid: `count` values `stride` apart.
template <class T>
struct StridedLine
{
    T* first;
    size_t count;
    std::ptrdiff_t stride;

    size_t size() const { return count; }
    T& operator[](std::ptrdiff_t i) const { return first[i * stride]; }
};

// Smooths a line (anything indexable with size()) into another of the same
// length: out[i] = (in[i] + sum of w[k] (in[i - k] + in[i + k])) / (w[0] +
// the weights used), the kernel cut at the ends and renormalised there.
template <class InLine, class OutLine>
void SmoothLine1D(const std::vector<double>& weights, const InLine& in, OutLine&& out)
{
    const std::ptrdiff_t n = static_cast<std::ptrdiff_t>(in.size());
    const std::ptrdiff_t k = static_cast<std::ptrdiff_t>(weights.size());
    for (std::ptrdiff_t i = 0; i < n; ++i) {
        double sum = in[i];
        double norm = k > 0 ? weights[0] : 1.0;
        for (std::ptrdiff_t j = 1; j < k; ++j) {
            if (i >= j) {
                sum += weights[j] * in[i - j];
                norm += weights[j];
            }
            if (i + j < n) {
                sum += weights[j] * in[i + j];
                norm += weights[j];
            }
        }
        out[i] = sum / norm;
    }
}

// Separable smoothing in place: along the first index, then the second.
void SmoothGrid2D(const std::vector<double>& weights, boost::multi_array<double, 2>& grid);

// Scales the grid so that its largest magnitude becomes `scale` and clamps
// every value to [-1, 1]. A grid of zeros stays as it is.
void NormalizeAndClamp(double scale, boost::multi_array<double, 2>& grid);
