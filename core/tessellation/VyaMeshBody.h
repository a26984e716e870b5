#pragma once
// VyaMeshBody: the tessellation of one B-rep body. Every face is tessellated
// into a face mesh of its own (VyaMeshFace); the face meshes' vertex, normal
// and colour arrays are then concatenated into the body's arrays, which every
// face mesh shares from then on, so an index means the same vertex in the
// body and in each face. The body keeps no index arrays of its own: its
// index-array getters build them from the face meshes on every call, in the
// order of the faces in the body's shape list.
//
// The body is held by a plain pointer: its model owns it, and a tessellation
// kept as a proxy mesh of its own body must not keep the body alive.
//
// After merging, the faces are stitched (VyaMeshBodyStitch.cpp): faces that
// share a B-rep edge are made to use the same vertices along it.

#include <cstddef>
#include <memory>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "core/model/VymBodyTessellation.h"
#include "core/model/VymIntrusivePtr.h"
#include "core/tessellation/InsertionOrderedMap.h"
#include "core/tessellation/VyaMeshFace.h"
#include "mesh/VyaMesh.h"

namespace Vy {

class VyaTessellateObserver;
class VyaMeshBody;

void intrusive_ptr_add_ref(const VyaMeshBody* mesh);
void intrusive_ptr_release(const VyaMeshBody* mesh);

class VyaMeshBody : public VyaMesh, public VymBodyTessellation
{
    DECLARE_SERIAL(VyaMeshBody)

public:
    using FaceMap = InsertionOrderedMap<VymFace, boost::intrusive_ptr<VyaMeshFace>>;

    // The crease angle becomes the mesh's.
    VyaMeshBody(boost::intrusive_ptr<VymBody> body, double distanceTolerance, double creaseAngle,
                double circleDivisionTolerance);
    ~VyaMeshBody() override;

    // Tessellates every face of the body into this mesh (observer may be
    // null); false when no face was kept. An abort through the observer
    // raises VymTessellationAbortException after the face just finished.
    // The faces are cut at the distance tolerance, or at a ten-millionth of
    // the body's size when that is more: a body scaled up a billion times
    // would otherwise be cut into so many triangles that the work does not
    // end (a body a kilometre across in millimetres is cut at 0.1 mm); and
    // at most at the body's size, so that an infinite tolerance cuts as
    // coarsely as any beyond the body's size.
    bool Tessellate(VyaTessellateObserver* observer);

    // The least distance tolerance, relative to the body's size.
    static constexpr double kLeastRelativeTolerance = 1e-7;
    // Triangle sides shorter than the distance tolerance (at most 0.01)
    // collapse, but never sides longer than this share of the body's size:
    // a body smaller than the tolerance would otherwise collapse whole and
    // give no mesh (a part of a few millimetres in a model in metres).
    static constexpr double kGreatestRelativeShortSide = 1e-2;

    // The face mesh of `face`, or null.
    boost::intrusive_ptr<const VyaMeshFace> GetTessellatedFace(boost::intrusive_ptr<const VymFace> face) const;
    // The same, for the model's faces (VymFace::CalcBoundingBoxFromProxyMesh).
    boost::intrusive_ptr<const VyaMesh> GetFaceMesh(const VymFace& face) const override;
    // Every face mesh, in the order of the faces in the body.
    const FaceMap& GetAllTessellatedFaces() const { return m_faces; }
    // Drops the face mesh of `face` (nothing when there is none); the shared
    // arrays stay, its triangles drop out of the index arrays built afterwards.
    void EraseTessellatedFace(boost::intrusive_ptr<const VymFace> face);

    using VyaMesh::DeepCopy;
    // Fills an empty body mesh with a copy through `map`: the body and the
    // faces become their copies in the map (faces without one are left out),
    // each face mesh is copied once however many hold it. False when the
    // mesh arrays cannot be copied.
    bool DeepCopy(boost::intrusive_ptr<VyaMeshBody> target, VyuDuplicateMap& map) const;

    VymBody* GetBody() const { return m_pBody; }
    double GetDistTole() const { return m_dDistanceTolerance; }
    double GetCircleDivisionTole() const { return m_dCircleDivisionTolerance; }

    // The first face mesh's answers; false / true for a body without faces.
    bool IsNormalPerVertex() const override;
    bool IsColorPerVertex() const override;
    bool IsEmpty() const override;

    // The index arrays are the face meshes' concatenated (new arrays on each
    // call, null when empty); setting them is ignored.
    void SetVertexIndexArray(std::shared_ptr<TriangleIndexArray> array) override;
    std::shared_ptr<const TriangleIndexArray> GetVertexIndexArray() const override;
    std::shared_ptr<TriangleIndexArray> GetModifiableVertexIndexArray() override;
    void SetNormalIndexArray(std::shared_ptr<IndexArray> array) override;
    std::shared_ptr<const IndexArray> GetNormalIndexArray() const override;
    std::shared_ptr<IndexArray> GetModifiableNormalIndexArray() override;
    void SetColorIndexArray(std::shared_ptr<IndexArray> array) override;
    std::shared_ptr<const IndexArray> GetColorIndexArray() const override;
    std::shared_ptr<IndexArray> GetModifiableColorIndexArray() override;

protected:
    void Serialize(CArchive& ar) override;
    boost::intrusive_ptr<VyaMeshPrimitive> OnDuplicate(VyuDuplicateMap& map) const override;
    std::shared_ptr<TriangleIndexArray> GetVertexIndexArray_impl() const;
    std::shared_ptr<IndexArray> GetNormalIndexArray_impl() const;
    std::shared_ptr<IndexArray> GetColorIndexArray_impl() const;
    // Cleans every face mesh with its own judge; true when all succeeded.
    bool OnRemoveDegenerateMesh(VyaMeshDegenJudge& judge, bool judgeByIndices) override;

private:
    VyaMeshBody() = default; // for loading

    bool TessellateFaces(VyaTessellateObserver* observer);
    // Concatenates the face meshes' arrays into the body's and rebases the
    // faces' indices; false without face meshes.
    bool Merge();
    bool Stitch();
    // The tolerance the faces are cut at (see Tessellate).
    double FaceTolerance() const;
    // The length under which triangle sides collapse, in the faces and
    // across them (see kGreatestRelativeShortSide).
    double ShortSideLength() const;
    // The diagonal of the body's box; 0 when it has none.
    double BodySize() const;

    VymBody* m_pBody = nullptr;
    double m_dDistanceTolerance = 0.0;
    double m_dCircleDivisionTolerance = 0.0;
    FaceMap m_faces;

    friend struct VyaMeshTessellationTestAccess;
};

} // namespace Vy
