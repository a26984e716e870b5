#pragma once
// The slice-based shape commands of the "シミュレーション" popup. Each asks
// ShrinkDialog for the number of slices and the z limits, merges the
// visible meshes of its view's model, builds a tube over their slices and
// puts it, with the dialog's texture image and a new material, into the
// other main view's model (which is reset first; that view then takes the
// command view's camera), and reports the time "%lf sec".
//
// ConvexHullCommand ("シュリンク形状作成", 33053): the shrink shape, from
// the convex hull of each slice (BuildSliceHullMesh).
// Test3DEnvelopeCommand ("3次元包絡線シミュレーション", 33077) and
// Test3DExpansionCommand ("3次元拡張物理シミュレーション", 33062): both the
// same tube of circles grown inside each slice (BuildSliceExpansionMesh).
//
// Without another view to show the result the command says so before the
// dialog; without meshes "ポリゴンが存在しません"; a tessellation the user
// stopped ends the command without a word; Cancel does nothing.
// User-interface thread only.

#include <functional>

#include <boost/intrusive_ptr.hpp>

#include "app/frame/MeshCommandUtil.h"
#include "app/frame/TarnwickUninterruptCommand.h"
#include "mesh/VyaMeshPrimitive.h"
#include "platform/opennurbs/ON_Interval.h"

namespace Vy {
class VyvView;
}

namespace SliceShapeText {
inline constexpr const wchar_t* kNoMesh = MeshCommandText::kNoMesh;
} // namespace SliceShapeText

// Builds the tube of the merged mesh over the z range with the number of
// slices.
using SliceShapeBuilder = std::function<boost::intrusive_ptr<Vy::VyaMeshPrimitive>(
    const Vy::VyaMeshPrimitive& mesh, const ON_Interval& zRange, int sliceCount)>;

// The steps every slice-based shape command shares, with its builder.
void RunSliceShapeCommand(Vy::VyvView* view, const SliceShapeBuilder& builder);

class ConvexHullCommand : public TarnwickUninterruptCommand
{
public:
    explicit ConvexHullCommand(Vy::VyvView* view) : m_pView(view) {}

protected:
    void OnCommand() override;

private:
    Vy::VyvView* m_pView;
};

class Test3DEnvelopeCommand : public TarnwickUninterruptCommand
{
public:
    explicit Test3DEnvelopeCommand(Vy::VyvView* view) : m_pView(view) {}

protected:
    void OnCommand() override;

private:
    Vy::VyvView* m_pView;
};

class Test3DExpansionCommand : public TarnwickUninterruptCommand
{
public:
    explicit Test3DExpansionCommand(Vy::VyvView* view) : m_pView(view) {}

protected:
    void OnCommand() override;

private:
    Vy::VyvView* m_pView;
};
