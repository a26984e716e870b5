#pragma once
// Commands that change a view's model directly (no undo).
//
// MergeMeshCommand (mesh views, 32986, "メッシュ統合(&U)"): the meshes the
// view shows (mesh shapes of bodies, in walk order; hidden shapes and shapes
// under hidden instances are left alone, body tessellations too) join the
// first: it keeps its triangles and gains those of every further mesh shape
// where that is shown, carried into the first's body coordinates through
// the instances' transforms, once per placement (a primitive shown twice in
// one place joins once; copies of the first's own primitive stay its own);
// exactly equal vertices, normals and colours are welded. Only when that
// succeeded are the further shapes erased from their bodies (bodies left
// empty stay). Fewer than two meshes: nothing.
//
// TransformCommand (33144, "ポリゴンスケーリング"): scales about the origin by
// the factors of TransformDialog the shapes of the view's pick tool
// selection, or every shape of every body (each once) when nothing is
// selected; arrays shared by several shapes are scaled once. A factor of 0
// is refused by the dialog. Factors that mirror (an odd number of them
// negative) also reverse the corner order of every scaled mesh's triangles
// (each triangle list once), so that winding and normals agree and a closed
// mesh stays outward facing. A shape the transform refuses is reported
// (TransformText::kFailed) after the others were scaled. Then every
// body tessellation of the model is dropped and the visible bodies are
// tessellated again (a stop there ends the command quietly, the shapes
// already scaled).
//
// DeleteShapeCommand (view context menu, 32789, "図面/注釈の削除(&D)"):
// deletes what the view's pick tool has selected: the listed triangles of a
// mesh, the listed points of a point set, or whole shapes; a mesh or point
// set left without triangles or points goes too, and so does every body,
// instance and assembly its removal leaves empty. Each shape is handled
// once: the records of a shape under several instances are joined first (a
// whole record takes the whole shape), so no index list is applied to an
// already shortened array. Shapes without a parent body (body tessellations,
// which are remade from the B-rep) are left alone. Afterwards the selection
// is cleared and the document marked modified. The item is enabled only
// while the view's tool is a pick tool with a selection.
//
// CollectAllBodies: the bodies below the model's root instance in walk
// order, a body under several instances once per instance.
//
// User-interface thread only.

#include "app/frame/TarnwickUninterruptCommand.h"

#include <vector>

#include <boost/intrusive_ptr.hpp>

namespace Vy {
class VymBody;
class VymModel;
class VyvView;
} // namespace Vy

void CollectAllBodies(boost::intrusive_ptr<Vy::VymModel> model, std::vector<boost::intrusive_ptr<Vy::VymBody>>& bodies);

class MergeMeshCommand : public TarnwickUninterruptCommand
{
public:
    explicit MergeMeshCommand(Vy::VyvView* view) : m_pView(view) {}

protected:
    void OnCommand() override;

private:
    Vy::VyvView* m_pView;
};

class DeleteShapeCommand : public TarnwickUninterruptCommand
{
public:
    explicit DeleteShapeCommand(Vy::VyvView* view) : m_pView(view) {}

protected:
    void OnCommand() override;
    void OnUpdateCommand(CCmdUI* item) override;

private:
    Vy::VyvView* m_pView;
};

namespace TransformText {
inline constexpr const wchar_t* kFailed = L"スケーリングできなかった形状があります";
} // namespace TransformText

class TransformCommand : public TarnwickUninterruptCommand
{
public:
    explicit TransformCommand(Vy::VyvView* view) : m_pView(view) {}

protected:
    void OnCommand() override;

private:
    Vy::VyvView* m_pView;
};
