/*
 * Smooths and reduces the meshes of a view's model, and supplies the collectors that walk that
 * model. Smoothing never writes to the source meshes: the command copies the primitives that have
 * per-corner normals, brings the normals of body tessellations to vertex order, runs
 * SmoothMeshPrimitive on the copies and shows them in the result view. Reduction instead hands the
 * visible meshes themselves to SimplifyMeshGUI, and marks the model modified if a write-back was
 * asked for. Both commands first drop repeated primitives, so that a body under several instances
 * is processed once.
 */
#include "app/meshcmd/SmoothMeshCommands.h"
#include "mesh/ParallelLoop.h"

#include "app/frame/CollectViewMeshes.h"
#include "app/frame/CTarnwickDoc.h"
#include "app/meshcmd/MeshRepair.h"
#include "app/frame/ResultView.h"
#include "app/frame/ElapsedTime.h"
#include "core/base/UserText.h"
#include "core/base/StringUtil.h"
#include "core/model/VyaElementCollectVisitor.h"
#include "core/model/VymMesh.h"
#include "core/model/VymModel.h"
#include "core/view/VyvView.h"
#include "mesh/VyaMesh.h"
#include "platform/mfc/CCmdUI.h"
#include "platform/mfc/CString.h"
#include "platform/mfc/CWaitCursor.h"
#include "platform/win32/MessageBox.h"
#include "volume/simplify/SimplifyMesh.h"
#include "volume/simplify/SimplifyMeshDialog.h"

#include <chrono>
#include <cstdint>
#include <exception>
#include <stdexcept>
#include <string>
#include <variant>

#include <boost/container/small_vector.hpp>

namespace {

using Vy::VyaMeshPrimitive;

// The neighbours of one vertex, each once, in order of first insertion;
// six fit without a heap allocation.
using Neighbours = boost::container::small_vector<uint32_t, 6>;

void AddOnce(Neighbours& set, uint32_t vertex)
{
    // A linear search is enough for the handful of neighbours a vertex usually has. Without it an
    // edge shared by two triangles would count its far end twice in the average.
    for (uint32_t v : set)
        if (v == vertex)
            return;
    set.push_back(vertex);
}

// The per-corner normal index triples, checked to name each vertex's own
// normal.
void CheckNormalsPerVertex(const VyaMeshPrimitive& mesh)
{
    const auto normals = mesh.GetNormalArray();
    if (!normals)
        throw std::runtime_error("normal array not found");
    const auto normalIndices = mesh.GetNormalIndexArray();
    const auto triangles = mesh.GetVertexIndexArray();
    // The alternative is tested before std::get, which would throw std::bad_variant_access for
    // another one.
    if (!normalIndices || !triangles || normalIndices->index() != VyaMeshPrimitive::kPerCorner ||
        std::get<VyaMeshPrimitive::kPerCorner>(*normalIndices).size() != triangles->size())
        throw std::runtime_error("normal vertex index array not found");
    // Equal triples mean that normal v belongs to vertex v. SmoothMeshPrimitive relies on this
    // when it reads both arrays with the same index.
    if (std::get<VyaMeshPrimitive::kPerCorner>(*normalIndices) != *triangles)
        throw std::runtime_error("normal index and vertex index is not same");
}

// A plain, independent copy: a body tessellation's arrays go into a plain
// mesh first, so the copy takes index changes like any mesh.
boost::intrusive_ptr<Vy::VyaMesh> PlainCopy(const VyaMeshPrimitive& mesh)
{
    // Smoothing moves vertices in place, so the result must not share its vertex array with the
    // source: the arrays pass through `plain`, and the Duplicate of it is what the caller gets.
    boost::intrusive_ptr<Vy::VyaMesh> plain(new Vy::VyaMesh);
    const_cast<VyaMeshPrimitive&>(mesh).ShallowCopy(plain);
    return boost::static_pointer_cast<Vy::VyaMesh>(plain->Duplicate());
}

// A body tessellation keeps its normals per face corner under indices of
// their own; its copy gets them at the vertices' own indices (the first
// corner of a vertex gives its normal), as smoothing needs.
void LayNormalsAtVertices(Vy::VyaMesh& mesh)
{
    const auto vertices = mesh.GetVertexArray();
    const auto triangles = mesh.GetVertexIndexArray();
    const auto normals = mesh.GetNormalArray();
    const auto indices = mesh.GetNormalIndexArray();
    if (!vertices || !triangles || !normals || !HasNormalsPerCorner(mesh))
        return;
    const auto& corners = std::get<VyaMeshPrimitive::kPerCorner>(*indices);
    auto atVertices = std::make_shared<VyaMeshPrimitive::NormalArray>(vertices->size(), ON_3dVector(0, 0, 0));
    std::vector<bool> set(vertices->size(), false);
    for (size_t t = 0; t < triangles->size(); ++t)
        for (size_t j = 0; j < 3; ++j) {
            const size_t v = (*triangles)[t][j];
            const size_t n = corners[t][j];
            // The first corner wins: if vertex 4 is met with normal 9 and later with normal 12, it
            // keeps normal 9. A vertex that no triangle uses keeps the zero vector and is not
            // moved by smoothing.
            if (v < set.size() && !set[v] && n < normals->size()) {
                (*atVertices)[v] = (*normals)[n];
                set[v] = true;
            }
        }
    // Normals and indices are replaced together, as the old indices point into the old array. With
    // the triangles' own triples as indices the copy passes CheckNormalsPerVertex.
    mesh.SetNormalArray(atVertices);
    mesh.SetNormalIndexArray(std::make_shared<VyaMeshPrimitive::IndexArray>(*triangles));
}

} // namespace

namespace {

template <class Visitor>
std::vector<boost::intrusive_ptr<Vy::VymMesh>> WalkViewModel(Vy::VyvView* view)
{
    // No view or a view without a model gives an empty list, not an error. The visitor type alone
    // decides which meshes are gathered.
    const boost::intrusive_ptr<Vy::VymModel> model = view ? view->GetModel() : nullptr;
    if (!model)
        return {};
    Visitor visitor;
    model->Traverse(visitor);
    return visitor.GetElements();
}

} // namespace

std::vector<boost::intrusive_ptr<Vy::VymMesh>> CollectViewMeshes(Vy::VyvView* view)
{
    return WalkViewModel<Vy::VyaElementCollectVisitor<Vy::VymMesh>>(view);
}

std::vector<boost::intrusive_ptr<Vy::VymMesh>> CollectVisibleViewMeshes(Vy::VyvView* view)
{
    return WalkViewModel<Vy::VyaVisibleElementCollectVisitor<Vy::VymMesh>>(view);
}

void SmoothMeshPrimitive(boost::intrusive_ptr<VyaMeshPrimitive> mesh, size_t passes)
{
    if (!mesh)
        throw std::invalid_argument("no mesh to smooth");
    CheckNormalsPerVertex(*mesh);
    const auto vertices = mesh->GetModifiableVertexArray();
    const auto triangleArray = mesh->GetVertexIndexArray(); // made on each call for a B-rep body's mesh
    const auto& triangles = *triangleArray;
    const auto& normals = *mesh->GetNormalArray();
    const size_t count = vertices ? vertices->size() : 0;
    // Neighbour lists store vertex numbers as uint32_t; a larger count would be cut short in the
    // casts below.
    if (count > UINT32_MAX)
        throw std::length_error("too many vertices to smooth");
    // All indices are checked before any is used as a subscript. The loops below do not check
    // again, and an exception must not leave the OpenMP loop.
    for (const auto& triangle : triangles)
        for (size_t corner = 0; corner < 3; ++corner) {
            if (triangle[corner] >= count)
                throw std::out_of_range("vertex index out of range");
            if (triangle[corner] >= normals.size())
                throw std::out_of_range("normal index out of range");
        }

    // For triangles (0,1,2) and (0,2,3) vertex 0 gets 1, 2 and 3: the second triangle offers 2
    // again and AddOnce drops it.
    std::vector<Neighbours> neighbours(count);
    for (const auto& triangle : triangles)
        for (size_t j = 0; j < 3; ++j) {
            Neighbours& set = neighbours[triangle[j]];
            AddOnce(set, static_cast<uint32_t>(triangle[(j + 1) % 3]));
            AddOnce(set, static_cast<uint32_t>(triangle[(j + 2) % 3]));
        }
    // The stored normals, unitised once; a vertex without one stays.
    std::vector<ON_3dVector> unit(count, ON_3dVector(0, 0, 0));
    // These directions serve every pass; the normals are not recomputed as the surface moves. A
    // zero vector makes the step below zero, which is how a vertex without a usable normal stays
    // in place.
    for (size_t v = 0; v < count && v < normals.size(); ++v) {
        unit[v] = normals[v];
        if (!unit[v].Unitize())
            unit[v] = ON_3dVector(0, 0, 0);
    }

    // Each pass reads `current` and writes `next`, so no vertex sees a neighbour already moved in
    // the same pass. This keeps the result independent of vertex order and lets the threads run
    // without locks.
    VyaMeshPrimitive::VertexArray next(count);
    for (size_t pass = 0; pass < passes; ++pass) {
        const auto& current = *vertices;
        const auto n = static_cast<int64_t>(count);
#pragma omp parallel for schedule(static) if (n >= Vy::kParallelLoopMinItems)
        for (int64_t i = 0; i < n; ++i) {
            const auto v = static_cast<size_t>(i);
            const ON_3dPoint& p = current[v];
            // A vertex outside all triangles has no average, and the division below would be by
            // zero. It still has to be copied, since `next` becomes the vertex array.
            if (neighbours[v].empty()) {
                next[v] = p;
                continue;
            }
            ON_3dVector sum(0, 0, 0);
            for (uint32_t w : neighbours[v])
                sum += current[w] - ON_3dPoint(0, 0, 0);
            const ON_3dPoint centre = ON_3dPoint(0, 0, 0) + sum / static_cast<double>(neighbours[v].size());
            const ON_3dPoint middle = (p + centre) * 0.5;
            // Only the part along the normal counts, so a vertex does not slide within the
            // surface. The two halvings make the step a quarter of the way to the neighbours'
            // centre: with p at height 0, the centre at 4 and the normal upward, middle is at 2, s
            // is 1 and p moves to 1.
            const double s = 0.5 * ((middle - p) * unit[v]);
            next[v] = p + s * unit[v];
        }
        // Exchanges the contents, so the mesh holds the newest positions and `next` the old ones,
        // to be overwritten in the following pass.
        vertices->swap(next);
    }
}

SmoothMeshDialog::SmoothMeshDialog(CWnd* parent)
    : RememberedValueDialog<int>(
          {IDD, L"ポリゴン平滑化", L"平滑化回数", IDC_PASSES, L"SmoothMeshDialog", L"SMOOTH", 10, Bounds{1, 100}},
          parent)
{
}

void SmoothMeshByNormalCommand::OnCommand()
{
    Vy::VyvView* target = FindResultView(m_pView);
    if (!target) {
        ReportMissingView();
        return;
    }
    std::vector<boost::intrusive_ptr<Vy::VymMesh>> meshes = CollectViewMeshes(m_pView);
    KeepEachPrimitiveOnce(meshes);
    std::vector<boost::intrusive_ptr<Vy::VyaMesh>> copies;
    for (const auto& mesh : meshes) {
        const auto primitive = mesh->GetPrimitive();
        // Meshes without per-corner normals are left out, and the message below appears only if
        // none remains.
        if (!primitive || !HasNormalsPerCorner(*primitive))
            continue;
        copies.push_back(PlainCopy(*primitive));
        if (!mesh->GetParentBody())
            LayNormalsAtVertices(*copies.back());   // a body tessellation
    }
    if (copies.empty()) {
        AfxMessageBox(L"平滑化可能なポリゴンが存在しません。頂点単位で法線を持っている必要があります。法線再計算を行ってください。",
                      MB_OK);
        return;
    }
    SmoothMeshDialog dialog;
    if (dialog.DoModal() != IDOK)
        return;

    CWaitCursor wait;
    const auto start = std::chrono::steady_clock::now();
    // One copy that fails, for instance because its normal indices differ from its vertex indices,
    // ends the whole command. Nothing has been shown by then, so the copies smoothed before it are
    // dropped too.
    try {
        for (const auto& copy : copies)
            SmoothMeshPrimitive(copy, static_cast<size_t>(dialog.m_nPasses));
    } catch (const std::exception& error) {
        AfxMessageBox(Vy::UserText(error.what()).c_str(), MB_OK);
        return;
    }
    // Taken before the meshes are shown, so the reported time covers the smoothing alone.
    const double seconds = SecondsSince(start);
    ShowMeshesInView(target, m_pView, copies);
    ReportElapsedSeconds(seconds);
}

namespace {

// Says yes to every write-back and remembers that one was asked for: the
// reduction asks just before it writes into the meshes, whichever way the
// user took, and not at all when the user cancelled.
class WriteBackRecorder : public VyDicom::SimplifyMeshCallback
{
public:
    bool OnConfirm() const override
    {
        m_bAsked = true;
        return true;
    }
    bool Asked() const { return m_bAsked; }

private:
    // Mutable because OnConfirm is const and the recorder is passed on as a pointer to const.
    mutable bool m_bAsked = false;
};

} // namespace

void SimplifyPolygonCommand::OnCommand()
{
    // A body the user hid is neither shown again nor reduced.
    std::vector<boost::intrusive_ptr<Vy::VymMesh>> meshes = CollectVisibleViewMeshes(m_pView);
    KeepEachPrimitiveOnce(meshes);
    // Declared before `mark`, whose destructor reads it: locals are destroyed in reverse order.
    const WriteBackRecorder recorder;
    // Also when the write-back failed part way: the meshes may have changed.
    struct MarkWhenWritten
    {
        const WriteBackRecorder& recorder;
        Vy::VyvView* view;
        ~MarkWhenWritten()
        {
            if (recorder.Asked() && view)
                MarkModelModified(view->GetModel().get());
        }
    } mark{recorder, m_pView};
    VyDicom::SimplifyMeshGUI(m_pView, meshes, &recorder);
}

void SimplifyPolygonCommand::OnUpdateCommand(CCmdUI* item)
{
    // Walks the model at each update of the item. Without a view or a visible mesh the list is
    // empty and the item is disabled.
    item->Enable(CollectVisibleViewMeshes(m_pView).empty() ? FALSE : TRUE);
}
