#pragma once
// CCreateDistancePictureCommand (33134 "距離計算結果画像化", and 33138): compares
// one reference shape with a folder of foot scans and writes one picture per
// foot: the reference coloured by its signed distance to the foot, unfolded
// into the plane and saved as a PNG file in the current folder whose name
// classifies the fit in length and in cross-section.
//
// The reference is imported through the facet import's dialog; a reference
// without triangles stops the batch with a message. Once the user has chosen
// the folder of feet (cancelling it changes nothing), the reference is
// reduced to its largest edge-connected piece (by triangles; the vertices no
// triangle of the piece uses are dropped, since the unfolding refuses them).
// Each foot file of the chosen folder is then imported, measured, and the
// picture written; a foot that yields no picture is taken out again, so
// later feet still get theirs, and a foot file the STL reader refuses is
// named with the reason.
// After each foot the model again holds the uncoloured reference.
// User-interface thread only.
#include "app/frame/TarnwickUninterruptCommand.h"

#include <string>

#include <boost/intrusive_ptr.hpp>

namespace Vy {
class VymMesh;
class VyvView;
} // namespace Vy

class CCreateDistancePictureCommand : public TarnwickUninterruptCommand
{
public:
    static const wchar_t* const kNoTrianglesText;   // "参照形状に三角形がありません"

    explicit CCreateDistancePictureCommand(Vy::VyvView* view) : m_pView(view) {}

    // The batch after the reference import: the folder asked for, the
    // reference reduced, every foot file processed.
    void RunAfterImport();

protected:
    void OnCommand() override;

private:
    Vy::VyvView* m_pView;
};

// Height (largest z, at least 0) and width (largest y, at least 0, less the
// smallest y) of a shape's cut.
struct SectionSize
{
    double height = 0.0;
    double width = 0.0;
};

// The cut of the mesh at x = 0.75 a; a cut that meets nothing is 0 by 0.
SectionSize MeasureSection(const boost::intrusive_ptr<Vy::VymMesh>& mesh, double a);
// "xLOOSE" when a < 0.96 X, "xTIGHT" when a > X, "xMEDIUM" otherwise.
std::wstring LengthLabel(double X, double a);
// With sums width + height: "yzTIGHT" when the foot's exceeds the
// reference's, "yzLOOSE" below 0.96 of it, "yzMEDIUM" otherwise.
std::wstring SectionLabel(const SectionSize& reference, const SectionSize& foot);
// The picture's file name from the measures and the foot file's stem, e.g.
// xMEDIUM-yzTIGHT_245.31_52.10_98.77_(250.00_50.02_97.40)_foot01.png; the stem
// is shortened so the name stays within the file system's 255-byte limit.
std::wstring PictureName(const std::wstring& footPath, double X, double a, const SectionSize& reference,
                         const SectionSize& foot);
