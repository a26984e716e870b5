/*
 * Reads a PLY file into flat arrays, builds a mesh or a point set from them and places the shape
 * through ImportShapeFromFile. The three CreatePLY functions differ in what they request: doubles
 * for a mesh, floats where a point set may result, and no triangles when only points are wanted.
 * BuildMesh merges equal values and widens them to double, while BuildPointSet takes the arrays
 * over by swapping. Import chooses among the three by m_as and reports the counts they pass back.
 */
#include "app/exchange/ImportPLYCommand.h"

#include "app/exchange/ImportPlacement.h"
#include "app/frame/RememberedFolder.h"
#include "core/formats/InputFile.h"
#include "core/formats/PlyReader.h"
#include "core/formats/SameValueMerger.h"
#include "core/model/CreateModelObject.h"
#include "core/model/VymBody.h"
#include "core/model/VymInstance.h"
#include "core/model/VymMesh.h"
#include "core/model/VymModel.h"
#include "core/model/VymPointSet.h"
#include "core/view/VyvView.h"
#include "mesh/VyaMesh.h"
#include "platform/mfc/CFileDialog.h"
#include "platform/mfc/CWaitCursor.h"

#include <memory>
#include <utility>
#include <vector>

namespace {

using TriangleArray = std::vector<Vy::VyaMeshPrimitive::TriangleIndex>;

constexpr const wchar_t* kFilter = L"PLY Files (*.ply)|*.ply|All Files (*.*)|*.*||";

// These overloads let BuildMesh serve both precisions: double values pass through, and float
// values are converted by component, which is exact because a double can hold every float value.
ON_3dPoint Widen(const ON_3dPoint& p)
{
    return p;
}
ON_3dPoint Widen(const ON_3fPoint& p)
{
    return ON_3dPoint(p.x, p.y, p.z);
}
ON_3dVector Widen(const ON_3dVector& v)
{
    return v;
}
ON_3dVector Widen(const ON_3fVector& v)
{
    return ON_3dVector(v.x, v.y, v.z);
}

// The element type follows from Widen, so ON_3fPoint values give a vector of ON_3dPoint. The
// front() inside decltype is not evaluated, which makes an empty input valid; it gives an empty
// result.
template <class T>
auto WidenAll(const std::vector<T>& values)
{
    std::vector<decltype(Widen(values.front()))> wide;
    wide.reserve(values.size());
    for (const T& value : values)
        wide.push_back(Widen(value));
    return wide;
}

// Moves the triangles into the per-corner alternative of the index array. The argument is left
// moved-from, so the caller must not read it afterwards.
std::shared_ptr<Vy::VyaMeshPrimitive::IndexArray> PerCorner(TriangleArray& triangles)
{
    return std::make_shared<Vy::VyaMeshPrimitive::IndexArray>(std::in_place_index<Vy::VyaMeshPrimitive::kPerCorner>,
                                                               std::move(triangles));
}

// A mesh shape from the reader's arrays: equal positions, normals and
// colours stored once, each with its own per-corner index array.
template <class Point, class Vector>
boost::intrusive_ptr<Vy::VymShape> BuildMesh(const boost::intrusive_ptr<Vy::VymModel>& model,
                                             const std::vector<Point>& points, const std::vector<Vector>& normals,
                                             const std::vector<ON_Color>& colors,
                                             const boost::shared_ptr<const TriangleArray>& triangles)
{
    boost::intrusive_ptr<Vy::VyaMesh> mesh(new Vy::VyaMesh);
    {
        // Positions, normals and colours are each merged from the reader's same unmerged
        // triangles, because all three arrays are numbered by the file's vertices. Suppose
        // vertices 0 and 3 have equal positions but different normals: their corners then share
        // one position index and keep two normal indices. Feeding one merger's triangles into the
        // next would look up the wrong values.
        Vy::SameValueMerger<Point> merged(points, triangles);
        mesh->SetVertexArray(std::make_shared<Vy::VyaMeshPrimitive::VertexArray>(WidenAll(merged.values)));
        mesh->SetVertexIndexArray(std::make_shared<TriangleArray>(std::move(*merged.triangles)));
    }
    // Without normals in the file they are computed from the triangles, so the vertex and index
    // arrays have to be set before this point.
    if (normals.empty()) {
        mesh->CreateNormalPerTriangle();
    } else {
        Vy::SameValueMerger<Vector> merged(normals, triangles);
        mesh->SetNormalArray(std::make_shared<Vy::VyaMeshPrimitive::NormalArray>(WidenAll(merged.values)));
        mesh->SetNormalIndexArray(PerCorner(*merged.triangles));
    }
    if (!colors.empty()) {
        Vy::SameValueMerger<ON_Color> merged(colors, triangles);
        // Colours need no widening, so the merged array is moved in rather than copied.
        mesh->SetColorArray(std::make_shared<Vy::VyaMeshPrimitive::ColorArray>(std::move(merged.values)));
        mesh->SetColorIndexArray(PerCorner(*merged.triangles));
    }
    const boost::intrusive_ptr<Vy::VymMesh> shape = Vy::CreateModelObject<Vy::VymMesh>(model.get());
    shape->SetPrimitive(mesh);
    return shape;
}

boost::intrusive_ptr<Vy::VymShape> BuildPointSet(const boost::intrusive_ptr<Vy::VymModel>& model,
                                                 std::vector<ON_3fPoint>& points, std::vector<ON_3fVector>& normals,
                                                 std::vector<ON_Color>& colors, std::vector<unsigned short>& labels)
{
    const boost::intrusive_ptr<Vy::VymPointSet> pointSet = Vy::CreateModelObject<Vy::VymPointSet>(model.get());
    // Swapping hands the arrays over without copying them. The caller's vectors then hold whatever
    // the new point set had, so they must not be used as the file's data any more.
    pointSet->GetModifiablePoints().swap(points);
    pointSet->GetModifiableNormals().swap(normals);
    pointSet->GetModifiableColors().swap(colors);
    pointSet->GetModifiableSegments().swap(labels);
    return pointSet;
}

} // namespace

boost::intrusive_ptr<Vy::VymShape> CreatePLYMesh(boost::intrusive_ptr<Vy::VymModel> model, const wchar_t* path,
                                                 std::string* why, size_t* skippedFaces, size_t* coloursOutside)
{
    std::vector<ON_3dPoint> points;
    std::vector<ON_3dVector> normals;
    std::vector<ON_Color> colors;
    boost::shared_ptr<TriangleArray> triangles(new TriangleArray);
    // The model is tested first, so without one the file is not read and `why` is not written. No
    // labels are requested because BuildMesh has no use for them.
    if (!model ||
        !Vy::ReadPly(path, points, normals, colors, nullptr, triangles.get(), why, skippedFaces, coloursOutside))
        return nullptr;
    // The read itself succeeded here, but a file of bare points cannot become a mesh.
    // CreatePLYShape accepts the same file as a point set.
    if (triangles->empty()) {
        Vy::FailWith(why, "the file has no faces");
        return nullptr;
    }
    return BuildMesh(model, points, normals, colors, triangles);
}

boost::intrusive_ptr<Vy::VymShape> CreatePLYShape(boost::intrusive_ptr<Vy::VymModel> model, const wchar_t* path,
                                                  std::string* why, size_t* skippedFaces, size_t* coloursOutside)
{
    std::vector<ON_3fPoint> points;
    std::vector<ON_3fVector> normals;
    std::vector<ON_Color> colors;
    std::vector<unsigned short> labels;
    boost::shared_ptr<TriangleArray> triangles(new TriangleArray);
    if (!model ||
        !Vy::ReadPly(path, points, normals, colors, &labels, triangles.get(), why, skippedFaces, coloursOutside))
        return nullptr;
    // The file's content decides the kind of shape: one triangle is enough for a mesh, in which
    // case the labels are dropped.
    if (triangles->empty())
        return BuildPointSet(model, points, normals, colors, labels);
    return BuildMesh(model, points, normals, colors, triangles);
}

boost::intrusive_ptr<Vy::VymShape> CreatePLYPointSet(boost::intrusive_ptr<Vy::VymModel> model, const wchar_t* path,
                                                     std::string* why, size_t* coloursOutside)
{
    std::vector<ON_3fPoint> points;
    std::vector<ON_3fVector> normals;
    std::vector<ON_Color> colors;
    std::vector<unsigned short> labels;
    // Null in place of the triangle array and of the skipped-face count tells the reader that
    // faces are not wanted.
    if (!model || !Vy::ReadPly(path, points, normals, colors, &labels, nullptr, why, nullptr, coloursOutside))
        return nullptr;
    return BuildPointSet(model, points, normals, colors, labels);
}

ImportPLYCommand::ImportPLYCommand(Vy::VyvView* view, PlyImportAs as) : m_pView(view), m_as(as) {}

ImportPLYCommand::~ImportPLYCommand() = default;

boost::intrusive_ptr<Vy::VymInstance> ImportPLYCommand::Import(const wchar_t* path, bool initializeModel,
                                                               std::string* why)
{
    // The lambda below writes both counts through its reference captures. The point set route does
    // not touch skippedFaces, so it stays 0 and no notice about faces appears.
    size_t skippedFaces = 0;
    size_t coloursOutside = 0;
    const auto instance = ImportShapeFromFile(
        m_pView, path, initializeModel,
        [&](const boost::intrusive_ptr<Vy::VymModel>& model) {
            // Any value of m_as other than PointSet and Mesh falls to CreatePLYShape, which
            // decides by the file's content.
            return m_as == PlyImportAs::PointSet ? CreatePLYPointSet(model, path, why, &coloursOutside)
                   : m_as == PlyImportAs::Mesh   ? CreatePLYMesh(model, path, why, &skippedFaces, &coloursOutside)
                                                 : CreatePLYShape(model, path, why, &skippedFaces, &coloursOutside);
        },
        why);
    // The faces passed over and the colour values held at their range's
    // ends are told, whoever called the import.
    if (instance && skippedFaces > 0)
        ReportSkippedFaces(path, skippedFaces);
    // `instance` is tested as well because the reader may have counted values before the import
    // failed; such a failure is told by its reason alone.
    if (instance && coloursOutside > 0)
        ReportColoursOutside(path, coloursOutside);
    return instance;
}

void ImportPLYCommand::OnCommand()
{
    CFileDialog dialog(TRUE, L"ply", nullptr, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, kFilter);
    std::wstring path;
    if (!AskPathInRememberedFolder(dialog, L"ImportPLYCommand", L"Choose PLY file", path))
        return;
    CWaitCursor wait;
    std::string why;
    // The document is marked and the view refreshed only when an instance came back; otherwise
    // `why` carries the reason to the message.
    if (Import(path.c_str(), true, &why))
        FinishImportInView(m_pView);
    else
        ReportFailedImport(path, why);
}
