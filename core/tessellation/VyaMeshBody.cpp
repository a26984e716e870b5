/*
 * Builds one mesh for a body out of a separate mesh for each of its faces. Tessellate cuts the
 * faces, merges their arrays, stitches the seams and drops the faces left empty, in that order,
 * because stitching compares vertex indices across faces and these agree only after the merge. The
 * cutting tolerance and the collapse length are both derived from the body's size and serve the
 * cutting as well as the stitching. m_faces is the shared state: its order decides where each
 * face's data lies in the merged arrays, and the index getters read it afresh on each call.
 */
#include "core/tessellation/VyaMeshBody.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>
#include <stdexcept>
#include <variant>

#include "core/base/StringUtil.h"
#include "core/geometry/VyaPointsStatistics.h"
#include "core/model/VymBody.h"
#include "core/model/VymFace.h"
#include "core/model/VymSurface.h"
#include "core/tessellation/VyaTessellateObserver.h"
#include "core/tessellation/VymTessellationAbortException.h"
#include "mesh/LinearSolvers.h"
#include "mesh/VyaMeshDegenJudge.h"
#include "platform/opennurbs/ON_NurbsSurface.h"

namespace Vy {

// VERSIONABLE_SCHEMA lets Serialize see the schema number of an archive and handle older layouts,
// where MFC would otherwise refuse a number that differs.
IMPLEMENT_SERIAL(VyaMeshBody, VyaMesh, VERSIONABLE_SCHEMA | 16)

namespace {

constexpr UINT kFaceFailedStringId = 7039;

// The variable exists only for its initializer, which registers the text during static
// initialization, before TessellateFaces can ask for it.
[[maybe_unused]] const bool g_tessellationTextsRegistered = [] {
    const ResourceStringEntry english[] = {{kFaceFailedStringId, L"Failed to tessellate face."}};
    RegisterStringTable(L"Vyrenne_core", ResourceModule::Library, ResourceLanguage::English, english);
    return true;
}();

// The body's thickness across the direction in which its faces spread least;
// 0 when it is flat there or cannot be told. `size` is the body's diagonal.
double ThicknessAcrossLeastSpread(const VymBody& body, double size)
{
    // The control points of the faces' surfaces hold the body in their hull,
    // so their extent across the direction in which they spread least bounds
    // the body's thickness there (exactly for plane faces).
    std::vector<ON_3dPoint> points;
    for (const auto& shape : body.GetShapes())
    {
        if (!shape || !shape->IsKindOf(RUNTIME_CLASS(VymFace)))
            continue;
        const auto surface = static_cast<const VymFace*>(shape.get())->GetSurface();
        const auto primitive = surface ? surface->GetPrimitive() : nullptr;
        ON_NurbsSurface nurbs;
        if (!primitive || !primitive->GetNurbForm(nurbs))
            continue;
        for (int i = 0; i < nurbs.CVCount(0); ++i)
            for (int j = 0; j < nurbs.CVCount(1); ++j)
            {
                ON_3dPoint p;
                if (nurbs.GetCV(i, j, p) && p.IsValid())
                    points.push_back(p);
            }
    }
    // Fewer than three points cannot span even a plane, so there is no least direction to look
    // for.
    if (points.size() < 3)
        return 0.0;
    const VyaPointsStatistics statistics(&points);
    std::vector<std::complex<double>> values;
    std::vector<std::vector<double>> vectors;
    if (!UBLAS::Symmetric::Eigen(statistics.GetCovariance(), values, vectors) || vectors.empty() ||
        vectors.front().size() < 3)
        return 0.0;
    // Eigenvalues come in ascending order: the first vector spreads least.
    ON_3dVector across(vectors.front()[0], vectors.front()[1], vectors.front()[2]);
    if (!across.Unitize())
        return 0.0;
    const ON_3dPoint mean = statistics.GetMean();
    // Distances are taken from the mean, which lies between the extremes, so starting both at 0
    // does not widen the range.
    double low = 0.0, high = 0.0, far = 0.0;
    for (const ON_3dPoint& p : points)
    {
        const double along = (p - mean) * across;
        low = std::min(low, along);
        high = std::max(high, along);
        far = std::max(far, p.MaximumCoordinate());
    }
    // A flat body shows only the rounding of its coordinates across itself.
    const double thickness = high - low;
    // The second term matters far from the origin, where coordinates are coarse: a body of size 1
    // at 1e9 gets about 1e-9 + 1.4e-5, so a measured thickness of 1e-6 there counts as flat.
    const double rounding = 1e-9 * size + 64.0 * std::numeric_limits<double>::epsilon() * far;
    return std::isfinite(thickness) && thickness > rounding ? thickness : 0.0;
}

// Adds `offset` to every index of whichever kind `array` holds.
void OffsetIndices(VyaMeshPrimitive::IndexArray& array, size_t offset)
{
    if (auto* corners = std::get_if<VyaMeshPrimitive::kPerCorner>(&array))
    {
        for (auto& triangle : *corners)
            for (size_t corner = 0; corner < 3; ++corner)
                triangle[corner] += offset;
    }
    else
    {
        for (size_t& index : std::get<VyaMeshPrimitive::kPerTriangle>(array))
            index += offset;
    }
}

template <class Array>
size_t SizeOf(const std::shared_ptr<Array>& array)
{
    return array ? array->size() : 0;
}

template <class Array>
void AppendTo(Array& target, const std::shared_ptr<const Array>& source)
{
    if (source)
        target.insert(target.end(), source->begin(), source->end());
}

} // namespace

// Both functions forward to the count kept by VyaMesh, so pointers of either type share it. The
// cast is needed: without it each function would call itself without end.
void intrusive_ptr_add_ref(const VyaMeshBody* mesh) { intrusive_ptr_add_ref(static_cast<const VyaMesh*>(mesh)); }
void intrusive_ptr_release(const VyaMeshBody* mesh) { intrusive_ptr_release(static_cast<const VyaMesh*>(mesh)); }

// The argument's reference ends with the constructor, so someone else must hold the body for as
// long as m_pBody is used.
VyaMeshBody::VyaMeshBody(boost::intrusive_ptr<VymBody> body, double distanceTolerance, double creaseAngle,
                         double circleDivisionTolerance)
    : m_pBody(body.get()),
      m_dDistanceTolerance(distanceTolerance),
      m_dCircleDivisionTolerance(circleDivisionTolerance)
{
    SetCreaseAngle(creaseAngle);
}

VyaMeshBody::~VyaMeshBody() = default;

bool VyaMeshBody::Tessellate(VyaTessellateObserver* observer)
{
    if (!TessellateFaces(observer))
        return false;
    if (!Merge())
        return false;
    Stitch();
    // Stitching can delete all the triangles of a face. Such entries go before the observer is
    // told, also because IsEmpty and the per-vertex queries ask only the first entry.
    m_faces.EraseUnless([](const FaceMap::Entry& entry) { return entry.second && !entry.second->IsEmpty(); });
    if (observer)
        observer->OnFinish(m_dDistanceTolerance, m_pBody);
    return true;
}

bool VyaMeshBody::TessellateFaces(VyaTessellateObserver* observer)
{
    // Holding references keeps the faces alive while the observer's callbacks run.
    std::vector<boost::intrusive_ptr<VymFace>> faces;
    if (m_pBody)
    {
        for (const auto& shape : m_pBody->GetShapes())
            if (shape && shape->IsKindOf(RUNTIME_CLASS(VymFace)))
                faces.emplace_back(static_cast<VymFace*>(shape.get()));
    }
    // Both lengths are worked out once, so all faces are cut alike and ShortSideLength gathers the
    // surfaces' control points only once here.
    const double tolerance = FaceTolerance();
    const double shortSide = ShortSideLength();
    for (size_t i = 0; i < faces.size(); ++i)
    {
        const boost::intrusive_ptr<VyaMeshFace> mesh(
            new VyaMeshFace(faces[i], tolerance, GetCreaseAngle(), m_dCircleDivisionTolerance));
        mesh->m_dShortSideLength = shortSide;
        if (mesh->Tessellate(nullptr) != VyaMeshFace::eSuccess)
        {
            // A face that fails is reported and left out; the others are still cut. The index
            // passed to OnFaceTessellated counts all faces, so the observer may see gaps in it.
            if (observer)
                observer->OnFailed(LoadResourceString(kFaceFailedStringId));
            continue;
        }
        // A face whose boundary cannot be fitted, or that ends up without triangles, is left out
        // without a call to the observer.
        if (!mesh->FitBoundaryOn3DCurve() || mesh->IsEmpty())
            continue;
        m_faces.Set(faces[i].get(), mesh);
        if (observer)
        {
            // On an abort the finished face is already in m_faces, but nothing has been merged:
            // the indices of each face still refer to its own arrays.
            if (observer->m_bAbort)
                throw VymTessellationAbortException();
            observer->OnFaceTessellated(faces[i].get(), static_cast<unsigned>(i), faces.size());
        }
    }
    return !m_faces.empty();
}

double VyaMeshBody::BodySize() const
{
    ON_BoundingBox box;
    // A size of 0 means unknown: FaceTolerance then has neither a relative floor nor a ceiling
    // taken from the body.
    if (!m_pBody || !m_pBody->GetBoundingBox(box, false, false) || !box.IsValid())
        return 0.0;
    const double size = box.Diagonal().Length();
    return std::isfinite(size) ? size : 0.0;
}

double VyaMeshBody::FaceTolerance() const
{
    const double size = BodySize();
    // No cut is coarser than one at the body's own size. An infinite
    // tolerance would reach the edges' polylines, which refuse it, and the
    // faces would no longer meet along their edges.
    const double coarsest = size > 0.0 ? size : std::numeric_limits<double>::max();
    // A body of size 2 with tolerance 5 is cut at 2. With size 0 the bounds are 0 and the largest
    // double, which still turns an infinite tolerance into a finite one.
    return std::clamp(m_dDistanceTolerance, kLeastRelativeTolerance * size, coarsest);
}

double VyaMeshBody::ShortSideLength() const
{
    // A sheet of 100 by 100 by 0.5 at tolerance 0.1 starts here with 0.01. Its thinnest extent is
    // 0.5, a hundredth of which is 0.005, so sides under 0.005 collapse.
    const double length = std::min(FaceTolerance(), 0.01);
    // The body's thinnest extent that is not flat: a sheet thinner than the
    // tolerance has whole sides across its thickness that must not
    // collapse, or its two broad faces would lie on each other.
    ON_BoundingBox box;
    if (!m_pBody || !m_pBody->GetBoundingBox(box, false, false) || !box.IsValid())
        return length;
    double thinnest = BodySize();
    for (int axis = 0; axis < 3; ++axis)
    {
        const double extent = box.m_max[axis] - box.m_min[axis];
        // Zero extents are passed over: a plane face lying along the axes has one, and taking it
        // would leave no usable extent at all.
        if (extent > 0.0 && extent < thinnest)
            thinnest = extent;
    }
    // A sheet turned by a placement is thin across no axis of the model:
    // measure it also across its least spread direction.
    const double across = ThicknessAcrossLeastSpread(*m_pBody, BodySize());
    if (across > 0.0 && across < thinnest)
        thinnest = across;
    // Without a usable extent the plain length stands, since a limit of 0 would switch the
    // collapse off.
    return thinnest > 0.0 && std::isfinite(thinnest) ? std::min(length, kGreatestRelativeShortSide * thinnest)
                                                     : length;
}

bool VyaMeshBody::Merge()
{
    if (m_faces.empty())
        return false;
    auto vertices = std::make_shared<VertexArray>();
    auto normals = std::make_shared<NormalArray>();
    auto colors = std::make_shared<ColorArray>();
    size_t vertexOffset = 0;
    size_t normalOffset = 0;
    size_t colorOffset = 0;
    // If the first face has 100 vertices and the second 40, the second's triangle (0, 1, 2)
    // becomes (100, 101, 102), and the third face starts at 140.
    for (auto& [face, mesh] : m_faces)
    {
        if (const auto triangles = mesh->GetModifiableVertexIndexArray())
        {
            for (TriangleIndex& triangle : *triangles)
                for (size_t corner = 0; corner < 3; ++corner)
                    triangle[corner] += vertexOffset;
            // Co-edge nodes carry vertex indices too and must move along, or stitching would pick
            // up another face's vertices. Their triangle numbers count within the face and stay as
            // they are.
            for (auto& [tedge, list] : mesh->GetModifiableTessellatedTEdges())
                if (list)
                    for (MeshVertex& vertex : *list)
                        vertex.m_nVertexIndex += vertexOffset;
        }
        if (const auto normalIndices = mesh->GetModifiableNormalIndexArray())
            OffsetIndices(*normalIndices, normalOffset);
        if (const auto colorIndices = mesh->GetModifiableColorIndexArray())
            OffsetIndices(*colorIndices, colorOffset);
        // Every array appended moves the offsets, whether or not the face
        // indexes into it, so later faces always point at their own data.
        vertexOffset += SizeOf(mesh->GetVertexArray());
        normalOffset += SizeOf(mesh->GetNormalArray());
        colorOffset += SizeOf(mesh->GetColorArray());
        AppendTo(*vertices, mesh->GetVertexArray());
        AppendTo(*normals, mesh->GetNormalArray());
        AppendTo(*colors, mesh->GetColorArray());
        // The face may switch to the shared arrays only after its own have been measured and
        // appended; from here on its getters return the data of the whole body. Running Merge
        // again would therefore append those shared arrays once for each face.
        mesh->SetVertexArray(vertices);
        mesh->SetNormalArray(normals);
        mesh->SetColorArray(colors);
    }
    // The body holds the same arrays as its faces, so a vertex moved while stitching moves for all
    // of them.
    SetVertexArray(vertices);
    SetNormalArray(normals);
    SetColorArray(colors);
    return true;
}

boost::intrusive_ptr<const VyaMeshFace> VyaMeshBody::GetTessellatedFace(boost::intrusive_ptr<const VymFace> face) const
{
    const boost::intrusive_ptr<VyaMeshFace>* mesh = m_faces.Find(face.get());
    return mesh ? *mesh : nullptr;
}

boost::intrusive_ptr<const VyaMesh> VyaMeshBody::GetFaceMesh(const VymFace& face) const
{
    const boost::intrusive_ptr<VyaMeshFace>* mesh = m_faces.Find(&face);
    return mesh ? *mesh : nullptr;
}

void VyaMeshBody::EraseTessellatedFace(boost::intrusive_ptr<const VymFace> face)
{
    m_faces.Erase(face.get());
}

bool VyaMeshBody::IsNormalPerVertex() const
{
    // The first face answers for the body, and its answer also picks the kind of index array that
    // ConcatenateIndexArrays builds.
    return !m_faces.empty() && m_faces.front().second->IsNormalPerVertex();
}

bool VyaMeshBody::IsColorPerVertex() const
{
    return !m_faces.empty() && m_faces.front().second->IsColorPerVertex();
}

bool VyaMeshBody::IsEmpty() const
{
    return m_faces.empty() || m_faces.front().second->IsEmpty();
}

// The indices live in the face meshes, so the body has no array that a setter could replace.
void VyaMeshBody::SetVertexIndexArray(std::shared_ptr<TriangleIndexArray>) {}
void VyaMeshBody::SetNormalIndexArray(std::shared_ptr<IndexArray>) {}
void VyaMeshBody::SetColorIndexArray(std::shared_ptr<IndexArray>) {}

std::shared_ptr<const VyaMeshPrimitive::TriangleIndexArray> VyaMeshBody::GetVertexIndexArray() const
{
    return GetVertexIndexArray_impl();
}

// The array is built for this call, so changes made to it reach no face mesh; lasting edits go
// through the face meshes.
std::shared_ptr<VyaMeshPrimitive::TriangleIndexArray> VyaMeshBody::GetModifiableVertexIndexArray()
{
    return GetVertexIndexArray_impl();
}

std::shared_ptr<const VyaMeshPrimitive::IndexArray> VyaMeshBody::GetNormalIndexArray() const
{
    return GetNormalIndexArray_impl();
}

std::shared_ptr<VyaMeshPrimitive::IndexArray> VyaMeshBody::GetModifiableNormalIndexArray()
{
    return GetNormalIndexArray_impl();
}

std::shared_ptr<const VyaMeshPrimitive::IndexArray> VyaMeshBody::GetColorIndexArray() const
{
    return GetColorIndexArray_impl();
}

std::shared_ptr<VyaMeshPrimitive::IndexArray> VyaMeshBody::GetModifiableColorIndexArray()
{
    return GetColorIndexArray_impl();
}

std::shared_ptr<VyaMeshPrimitive::TriangleIndexArray> VyaMeshBody::GetVertexIndexArray_impl() const
{
    // The indices need no offset here because Merge has already rebased them. With faces of 10 and
    // 6 triangles, triangle 12 of the result is triangle 2 of the second face.
    auto result = std::make_shared<TriangleIndexArray>();
    for (const auto& [face, mesh] : m_faces)
        AppendTo(*result, mesh->GetVertexIndexArray());
    return result->empty() ? nullptr : result;
}

namespace {

// The faces' index arrays of the kind the body answers with, concatenated.
template <class Getter>
std::shared_ptr<VyaMeshPrimitive::IndexArray> ConcatenateIndexArrays(const VyaMeshBody::FaceMap& faces,
                                                                     bool perCorner, Getter get)
{
    if (faces.empty())
        return nullptr;
    // The kind is fixed before the loop, as one array holds either corner triples or one index per
    // triangle.
    auto result = perCorner ? std::make_shared<VyaMeshPrimitive::IndexArray>(
                                  std::in_place_index<VyaMeshPrimitive::kPerCorner>)
                            : std::make_shared<VyaMeshPrimitive::IndexArray>(
                                  std::in_place_index<VyaMeshPrimitive::kPerTriangle>);
    for (const auto& [face, mesh] : faces)
    {
        const std::shared_ptr<const VyaMeshPrimitive::IndexArray> source = get(*mesh);
        // A face that holds the other kind adds nothing. This check also guarantees that the
        // std::get below finds the type it asks for.
        if (!source || source->index() != result->index())
            continue;
        std::visit(
            [&](auto& target) {
                const auto& from = std::get<std::decay_t<decltype(target)>>(*source);
                target.insert(target.end(), from.begin(), from.end());
            },
            *result);
    }
    return IndexArraySize(*result) == 0 ? nullptr : result;
}

} // namespace

std::shared_ptr<VyaMeshPrimitive::IndexArray> VyaMeshBody::GetNormalIndexArray_impl() const
{
    // Normals given per vertex are indexed by corner, the others by triangle.
    return ConcatenateIndexArrays(m_faces, IsNormalPerVertex(),
                                  [](const VyaMeshFace& mesh) { return mesh.GetNormalIndexArray(); });
}

std::shared_ptr<VyaMeshPrimitive::IndexArray> VyaMeshBody::GetColorIndexArray_impl() const
{
    return ConcatenateIndexArrays(m_faces, IsColorPerVertex(),
                                  [](const VyaMeshFace& mesh) { return mesh.GetColorIndexArray(); });
}

bool VyaMeshBody::OnRemoveDegenerateMesh(VyaMeshDegenJudge&, bool)
{
    bool complete = true;
    for (auto& [face, mesh] : m_faces)
        complete = mesh->RemoveDegenerateMesh() && complete;
    return complete;
}

} // namespace Vy
