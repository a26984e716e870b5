// ON_Brep: openNURBS's boundary representation as a 3dm file holds it.
//
// Geometry lives in three owned lists (parameter-space trim curves m_C2,
// 3-D edge curves m_C3, surfaces m_S; an entry may be null in a damaged
// file); topology in five element lists that refer to each other and to the
// geometry by index (vertices m_V, edges m_E, trims m_T, loops m_L, faces
// m_F). Indices are stored as the file gives them: users check them
// (IsValidIndex) before following one.
//
// An edge uses the part m_proxy_domain of its 3-D curve (an empty interval:
// the whole curve), runs against the curve when m_bReversed, and has the
// parameter domain m_domain (empty: the same as the part it uses). A trim
// likewise uses the part m_proxy_domain of its 2-D curve.
//
// Copies are deep (the curve and surface lists are duplicated). Same
// threading rules as ON_Object.
#pragma once

#include "platform/opennurbs/ON_Curve.h"
#include "platform/opennurbs/ON_Geometry.h"
#include "platform/opennurbs/ON_Interval.h"
#include "platform/opennurbs/ON_Point.h"
#include "platform/opennurbs/ON_Surface.h"

#include <memory>
#include <vector>

class ON_BrepVertex {
public:
    ON_3dPoint point;
    int m_vertex_index = -1;
    std::vector<int> m_ei;
    double m_tolerance = -1.0;
};

class ON_BrepEdge {
public:
    int m_edge_index = -1;
    int m_c3i = -1;
    int m_vi[2] = {-1, -1};
    std::vector<int> m_ti;
    double m_tolerance = -1.0;
    ON_Interval m_proxy_domain;
    ON_Interval m_domain;
    bool m_bReversed = false;
};

class ON_BrepTrim {
public:
    // Where a trim lies on its surface.
    enum TYPE { unknown = 0, boundary = 1, mated = 2, seam = 3, singular = 4, crvonsrf = 5, ptonsrf = 6 };
    // The side of the surface's parameter rectangle a trim runs along:
    // x = constant, y = constant, or one of the four sides W, S, E, N.
    enum ISO { not_iso = 0, x_iso = 1, y_iso = 2, W_iso = 3, S_iso = 4, E_iso = 5, N_iso = 6 };

    int m_trim_index = -1;
    int m_c2i = -1;
    int m_ei = -1;
    int m_vi[2] = {-1, -1};
    bool m_bRev3d = false;
    TYPE m_type = unknown;
    ISO m_iso = not_iso;
    int m_li = -1;
    double m_tolerance[2] = {-1.0, -1.0};
    ON_Interval m_proxy_domain;
};

class ON_BrepLoop {
public:
    enum TYPE { unknown = 0, outer = 1, inner = 2, slit = 3, crvonsrf = 4, ptonsrf = 5 };

    int m_loop_index = -1;
    std::vector<int> m_ti;
    TYPE m_type = unknown;
    int m_fi = -1;
};

class ON_BrepFace {
public:
    int m_face_index = -1;
    std::vector<int> m_li;
    int m_si = -1;
    bool m_bRev = false;
};

class ON_Brep : public ON_Geometry {
    ON_OBJECT_DECLARE(ON_Brep)

public:
    ON_Brep() = default;
    ON_Brep(const ON_Brep& other);
    ON_Brep& operator=(const ON_Brep& other);
    ON_Brep(ON_Brep&&) = default;
    ON_Brep& operator=(ON_Brep&&) = default;
    ~ON_Brep() override;

    ON::object_type ObjectType() const override { return ON::brep_object; }
    int Dimension() const override { return 3; }
    // Box of the vertices and surfaces.
    ON_BoundingBox BoundingBox() const override;
    // Transforms every vertex, edge curve and surface (trim curves stay).
    bool Transform(const ON_Xform& xform) override;
    // Reads a B-rep record of a 3dm archive (record version 3.x): the 2-D
    // curve, 3-D curve and surface lists (entries of unknown classes stay
    // null), the vertex, edge, trim, loop and face lists, the box; render
    // and analysis meshes, the solid flag and region topology are skipped.
    // Indices are taken as stored (see above). False for a damaged record
    // or one of version 2.x (the trimmed faces of the first releases).
    bool Read(ON_BinaryArchive& archive) override;
    // Writes the record of version 3.2 as openNURBS writes it for archives of
    // versions 2 to 4 (no render meshes, solidity unknown). Edge and trim
    // parts are written as given: set m_proxy_domain to the part used (the
    // curve's domain for all of it), as readers of the format expect one.
    bool Write(ON_BinaryArchive& archive) const override;

    template <class T> static bool IsValidIndex(const std::vector<T>& list, int index)
    {
        return index >= 0 && static_cast<std::size_t>(index) < list.size();
    }

    // The surface of the face of the loop of a trim; nullptr when an index on
    // the way is out of range or the surface is missing.
    const ON_Surface* SurfaceOf(const ON_BrepTrim& trim) const;
    // The 3-D curve of an edge; nullptr for an index out of range or a
    // missing curve.
    const ON_Curve* EdgeCurveOf(const ON_BrepEdge& edge) const;

    std::vector<std::unique_ptr<ON_Curve>> m_C2;
    std::vector<std::unique_ptr<ON_Curve>> m_C3;
    std::vector<std::unique_ptr<ON_Surface>> m_S;
    std::vector<ON_BrepVertex> m_V;
    std::vector<ON_BrepEdge> m_E;
    std::vector<ON_BrepTrim> m_T;
    std::vector<ON_BrepLoop> m_L;
    std::vector<ON_BrepFace> m_F;
};
