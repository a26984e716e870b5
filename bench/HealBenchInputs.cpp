// Writes the generated inputs of the healing benchmarks as binary STL files.
//
//   HealBenchInputs scan TRIANGLES out.stl
//     A scan-like mesh of about TRIANGLES triangles: the iso-surface of a noisy
//     blobby implicit function (a few metaballs with rippled noise), its
//     vertices jittered by a tenth of a cell as a scanner's noise, with a few
//     holes where the scanner saw nothing. Organic, small and irregular
//     triangles (like a scanned statue: 75,000 of them is bunny-sized).
//   HealBenchInputs holed out.stl
//     A CAD part: a block riddled with spherical holes (craters in all six
//     faces and closed cavities inside), about 17,800 triangles. Each face is
//     triangulated as CAD exporters do, with its holes and no inner points, so
//     it is made of long slivers across the face; the craters are sphere caps
//     sharing the faces' hole outlines. Closed and 2-manifold.
//
// Deterministic: the same arguments give the same file on every run.
// Used by bench/run-heal-vs-openvdb.sh.
#include <GL/glu.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <numbers>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/formats/VyxStlExporter.h"
#include "mesh/VyaMesh.h"
#include "volume/polygonize/PolygonizeByMarchingCubes.h"

namespace {

using Vy::VyaMeshPrimitive;
using Points = VyaMeshPrimitive::VertexArray;
using Triangles = VyaMeshPrimitive::TriangleIndexArray;
constexpr double kPi = std::numbers::pi;

boost::intrusive_ptr<Vy::VyaMesh> MakeMesh(Points points, Triangles triangles)
{
    boost::intrusive_ptr<Vy::VyaMesh> mesh(new Vy::VyaMesh);
    mesh->SetVertexArray(std::make_shared<Points>(std::move(points)));
    mesh->SetVertexIndexArray(std::make_shared<Triangles>(std::move(triangles)));
    mesh->CreateNormalPerTriangle();
    return mesh;
}

void Write(const std::filesystem::path& path, const boost::intrusive_ptr<Vy::VyaMesh>& mesh)
{
    const std::vector<boost::intrusive_ptr<const VyaMeshPrimitive>> meshes{mesh};
    if (!Vy::VyxStlExporter::ExportSTL_binary(path.wstring().c_str(), meshes))
        throw std::runtime_error("cannot write " + path.string());
    std::printf("%s: %zu triangles\n", path.string().c_str(), mesh->GetVertexIndexArray()->size());
}

// ---- scan-like blob -------------------------------------------------------

struct Blob
{
    std::vector<std::array<double, 4>> balls;   // centre, radius
    std::vector<std::array<double, 7>> ripples; // direction, frequency, phase, amplitude

    Blob()
    {
        std::mt19937 random(20240517);
        std::uniform_real_distribution<double> unit(0.0, 1.0);
        for (int i = 0; i < 9; ++i)
            balls.push_back({0.25 + 0.5 * unit(random), 0.25 + 0.5 * unit(random), 0.3 + 0.4 * unit(random),
                             0.10 + 0.08 * unit(random)});
        for (int i = 0; i < 24; ++i) {
            const double z = 2 * unit(random) - 1, a = 2 * kPi * unit(random), s = std::sqrt(1 - z * z);
            const double frequency = 6 + 40 * unit(random);
            ripples.push_back({s * std::cos(a), s * std::sin(a), z, frequency, 2 * kPi * unit(random),
                               0.02 / std::sqrt(frequency), 0});
        }
    }
    // Positive inside.
    double operator()(double x, double y, double z) const
    {
        double field = 0;
        for (const auto& b : balls) {
            const double dx = x - b[0], dy = y - b[1], dz = z - b[2];
            field += b[3] * b[3] / (dx * dx + dy * dy + dz * dz + 1e-9);
        }
        double noise = 0;
        for (const auto& r : ripples)
            noise += r[5] * std::sin(r[3] * (r[0] * x + r[1] * y + r[2] * z) + r[4]);
        return field - 1.0 + noise * 6.0;
    }
};

boost::intrusive_ptr<Vy::VyaMesh> BlobSurface(int n)
{
    const Blob blob;
    std::vector<float> field(static_cast<size_t>(n) * n * n);
    const double step = 1.0 / (n - 1);
#pragma omp parallel for schedule(static)
    for (int z = 0; z < n; ++z)
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x)
                field[static_cast<size_t>(x) + static_cast<size_t>(n) * (y + static_cast<size_t>(n) * z)] =
                    static_cast<float>(blob(x * step, y * step, z * step));
    VyDicom::PolygonizeByMarchingCubes::Options options;
    options.spacing = {step, step, step};
    options.withAir = true;
    options.flipSign = true;   // normals out of the blob
    options.cornerMargin = 1e-3;
    const auto surface = VyDicom::PolygonizeByMarchingCubes::Execute(
        field.data(), VyDicom::GridLayout::Contiguous(n, n, n), options);
    boost::intrusive_ptr<Vy::VyaMesh> mesh(new Vy::VyaMesh);
    surface->ShallowCopy(mesh);
    return mesh;
}

boost::intrusive_ptr<Vy::VyaMesh> ScanLike(size_t target)
{
    // Marching cubes gives about c n^2 triangles: measure c on a small grid.
    const size_t probe = BlobSurface(64)->GetVertexIndexArray()->size();
    const int n = std::max(16, static_cast<int>(std::lround(64 * std::sqrt(double(target) / double(probe)))));
    const auto surface = BlobSurface(n);
    Points points = *surface->GetVertexArray();
    const Triangles& all = *surface->GetVertexIndexArray();

    std::mt19937 random(7);
    std::uniform_real_distribution<double> jitter(-0.1 / (n - 1), 0.1 / (n - 1));
    for (ON_3dPoint& p : points)
        p += ON_3dVector(jitter(random), jitter(random), jitter(random));
    // A few holes where the scanner saw nothing: the triangles around some
    // vertices chosen at random.
    std::vector<ON_3dPoint> holes;
    std::uniform_int_distribution<size_t> pick(0, points.size() - 1);
    for (int i = 0; i < 12; ++i)
        holes.push_back(points[pick(random)]);
    const double radius = 3.0 / (n - 1);
    Triangles kept;
    kept.reserve(all.size());
    for (const auto& t : all) {
        const ON_3dPoint c = (points[t[0]] + points[t[1]] + points[t[2]]) / 3.0;
        bool inHole = false;
        for (const ON_3dPoint& h : holes)
            inHole = inHole || c.DistanceTo(h) < radius;
        if (!inHole)
            kept.push_back(t);
    }
    // Scaled like a scan in millimetres.
    for (ON_3dPoint& p : points)
        p = ON_3dPoint(p.x * 150.0, p.y * 150.0, p.z * 150.0);
    return MakeMesh(std::move(points), std::move(kept));
}

// ---- holed CAD block --------------------------------------------------------

struct Sphere
{
    ON_3dPoint centre;
    double radius;
    int face;   // the face it opens into (0..5: -x, +x, -y, +y, -z, +z), -1 for a cavity
};

// The triangles of a planar polygon with holes (contours of point indices),
// as the GLU tessellator makes them: sweep-line triangles between the given
// points only, facing `normal`.
class FaceTriangulator
{
public:
    FaceTriangulator(const Points& points, const ON_3dVector& normal, Triangles& out)
        : m_points(points), m_normal(normal), m_out(out)
    {
    }

    void Triangulate(const std::vector<std::vector<size_t>>& contours)
    {
        GLUtesselator* tess = gluNewTess();
        using Callback = void (*)();
        gluTessCallback(tess, GLU_TESS_BEGIN_DATA, reinterpret_cast<Callback>(&Begin));
        gluTessCallback(tess, GLU_TESS_VERTEX_DATA, reinterpret_cast<Callback>(&Vertex));
        gluTessCallback(tess, GLU_TESS_EDGE_FLAG_DATA, reinterpret_cast<Callback>(&EdgeFlag));
        gluTessCallback(tess, GLU_TESS_COMBINE_DATA, reinterpret_cast<Callback>(&Combine));
        gluTessProperty(tess, GLU_TESS_WINDING_RULE, GLU_TESS_WINDING_ODD);
        gluTessNormal(tess, m_normal.x, m_normal.y, m_normal.z);
        std::vector<std::array<double, 3>> coordinates;
        for (const auto& contour : contours)
            for (size_t i : contour)
                coordinates.push_back({m_points[i].x, m_points[i].y, m_points[i].z});
        gluTessBeginPolygon(tess, this);
        size_t next = 0;
        std::vector<size_t> ids;
        for (const auto& contour : contours)
            ids.insert(ids.end(), contour.begin(), contour.end());
        for (const auto& contour : contours) {
            gluTessBeginContour(tess);
            for (size_t k = 0; k < contour.size(); ++k, ++next)
                gluTessVertex(tess, coordinates[next].data(), &ids[next]);
            gluTessEndContour(tess);
        }
        gluTessEndPolygon(tess);
        gluDeleteTess(tess);
        if (m_failed)
            throw std::runtime_error("a face needed new points");
    }

private:
    static void Begin(GLenum, void* self) { static_cast<FaceTriangulator*>(self)->m_corner.clear(); }
    static void EdgeFlag(GLboolean, void*) {}
    static void Vertex(void* data, void* self)
    {
        auto& t = *static_cast<FaceTriangulator*>(self);
        t.m_corner.push_back(*static_cast<size_t*>(data));
        if (t.m_corner.size() == 3) {
            std::array<size_t, 3> c{t.m_corner[0], t.m_corner[1], t.m_corner[2]};
            const ON_3dVector n = ON_CrossProduct(t.m_points[c[1]] - t.m_points[c[0]], t.m_points[c[2]] - t.m_points[c[0]]);
            if (n * t.m_normal < 0)
                std::swap(c[1], c[2]);
            t.m_out.emplace_back(c[0], c[1], c[2]);
            t.m_corner.clear();
        }
    }
    static void Combine(GLdouble*, void**, GLfloat*, void** out, void* self)
    {
        static_cast<FaceTriangulator*>(self)->m_failed = true;
        static size_t none = 0;
        *out = &none;
    }

    const Points& m_points;
    ON_3dVector m_normal;
    Triangles& m_out;
    std::vector<size_t> m_corner;
    bool m_failed = false;
};

boost::intrusive_ptr<Vy::VyaMesh> HoledBlock()
{
    const ON_3dPoint lo(0, 0, 0), hi(120, 80, 60);
    std::mt19937 random(1234);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<Sphere> spheres;
    auto fits = [&](const Sphere& s) {
        for (const Sphere& o : spheres)
            if (s.centre.DistanceTo(o.centre) < s.radius + o.radius + 2.0)
                return false;
        // Apart from its own face the sphere stays clear of every face.
        for (int axis = 0; axis < 3; ++axis)
            for (int side = 0; side < 2; ++side) {
                const int face = 2 * axis + side;
                const double d = side ? hi[axis] - s.centre[axis] : s.centre[axis] - lo[axis];
                if (face != s.face && d < s.radius + 2.0)
                    return false;
            }
        return true;
    };
    // Craters: a sphere whose centre lies inside, closer to its face than its
    // radius.
    for (int attempts = 0; spheres.size() < 26 && attempts < 100000; ++attempts) {
        Sphere s;
        s.face = static_cast<int>(unit(random) * 6) % 6;
        s.radius = 5.0 + 7.0 * unit(random);
        const int axis = s.face / 2;
        for (int a = 0; a < 3; ++a)
            s.centre[a] = lo[a] + (hi[a] - lo[a]) * unit(random);
        const double depth = s.radius * (0.2 + 0.6 * unit(random));
        s.centre[axis] = s.face % 2 ? hi[axis] - depth : lo[axis] + depth;
        if (fits(s))
            spheres.push_back(s);
    }
    for (int attempts = 0; spheres.size() < 32 && attempts < 100000; ++attempts) {
        Sphere s{ON_3dPoint(lo.x + (hi.x - lo.x) * unit(random), lo.y + (hi.y - lo.y) * unit(random),
                            lo.z + (hi.z - lo.z) * unit(random)),
                 3.0 + 5.0 * unit(random), -1};
        if (fits(s))
            spheres.push_back(s);
    }

    constexpr int kSegments = 36;   // points around a hole outline
    constexpr int kRings = 9;       // rings of a crater cap, its outline included
    Points points;
    Triangles triangles;
    std::vector<std::vector<std::vector<size_t>>> faceHoles(6);
    for (const Sphere& s : spheres) {
        const size_t firstTriangle = triangles.size();
        // Every triangle of a sphere faces its centre: out of the solid.
        auto faceTheCentre = [&] {
            for (size_t t = firstTriangle; t < triangles.size(); ++t) {
                auto& tri = triangles[t];
                const ON_3dPoint& a = points[tri[0]];
                const ON_3dVector n = ON_CrossProduct(points[tri[1]] - a, points[tri[2]] - a);
                if (n * (s.centre - a) < 0)
                    std::swap(tri[1], tri[2]);
            }
        };
        if (s.face < 0) {
            // A closed cavity: a sphere facing inwards (towards its centre).
            const size_t base = points.size();
            const int rings = 12, around = 24;
            points.push_back(s.centre + ON_3dVector(0, 0, s.radius));
            for (int i = 1; i < rings; ++i)
                for (int j = 0; j < around; ++j) {
                    const double t = kPi * i / rings, p = 2 * kPi * j / around;
                    points.push_back(s.centre + s.radius * ON_3dVector(std::sin(t) * std::cos(p),
                                                                        std::sin(t) * std::sin(p), std::cos(t)));
                }
            points.push_back(s.centre - ON_3dVector(0, 0, s.radius));
            auto at = [&](int i, int j) { return base + 1 + static_cast<size_t>((i - 1) * around + (j % around)); };
            const size_t bottom = points.size() - 1;
            for (int j = 0; j < around; ++j) {
                triangles.emplace_back(base, at(1, j), at(1, j + 1));
                triangles.emplace_back(bottom, at(rings - 1, j + 1), at(rings - 1, j));
                for (int i = 1; i + 1 < rings; ++i) {
                    triangles.emplace_back(at(i, j), at(i + 1, j), at(i + 1, j + 1));
                    triangles.emplace_back(at(i, j), at(i + 1, j + 1), at(i, j + 1));
                }
            }
            faceTheCentre();
            continue;
        }
        // A crater: the cap of the sphere inside the block, from the outline
        // on the face (ring kRings - 1) down to the sphere's deepest point.
        const int axis = s.face / 2;
        const ON_3dVector out = s.face % 2 ? ON_3dVector(axis == 0, axis == 1, axis == 2)
                                           : -ON_3dVector(axis == 0, axis == 1, axis == 2);
        const ON_3dVector u(axis == 1 || axis == 2, axis == 0, 0), v = ON_CrossProduct(out, u);
        const double h = std::fabs((s.face % 2 ? hi[axis] : lo[axis]) - s.centre[axis]);
        const double rim = std::acos(-h / s.radius);   // polar angle of the outline, from the deepest point
        const size_t base = points.size();
        points.push_back(s.centre - s.radius * out);
        for (int i = 1; i < kRings; ++i)
            for (int j = 0; j < kSegments; ++j) {
                const double t = rim * i / (kRings - 1), p = 2 * kPi * j / kSegments;
                ON_3dPoint q = s.centre + s.radius * (std::sin(t) * (std::cos(p) * u + std::sin(p) * v) -
                                                      std::cos(t) * out);
                if (i == kRings - 1)
                    q[axis] = s.face % 2 ? hi[axis] : lo[axis];   // exactly on the face
                points.push_back(q);
            }
        auto at = [&](int i, int j) { return base + 1 + static_cast<size_t>((i - 1) * kSegments + (j % kSegments)); };
        for (int j = 0; j < kSegments; ++j) {
            triangles.emplace_back(base, at(1, j + 1), at(1, j));
            for (int i = 1; i + 1 < kRings; ++i) {
                triangles.emplace_back(at(i, j), at(i, j + 1), at(i + 1, j + 1));
                triangles.emplace_back(at(i, j), at(i + 1, j + 1), at(i + 1, j));
            }
        }
        faceTheCentre();
        std::vector<size_t> outline;
        for (int j = 0; j < kSegments; ++j)
            outline.push_back(at(kRings - 1, j));
        faceHoles[static_cast<size_t>(s.face)].push_back(outline);
    }
    // The six faces: the box corners, and the outlines of their craters.
    const size_t corners = points.size();
    for (int i = 0; i < 8; ++i)
        points.emplace_back(i & 1 ? hi.x : lo.x, i & 2 ? hi.y : lo.y, i & 4 ? hi.z : lo.z);
    const int faceCorners[6][4] = {{0, 2, 6, 4}, {1, 5, 7, 3}, {0, 4, 5, 1}, {2, 3, 7, 6}, {0, 1, 3, 2}, {4, 6, 7, 5}};
    for (int face = 0; face < 6; ++face) {
        const int axis = face / 2;
        const ON_3dVector normal = face % 2 ? ON_3dVector(axis == 0, axis == 1, axis == 2)
                                            : -ON_3dVector(axis == 0, axis == 1, axis == 2);
        std::vector<std::vector<size_t>> contours{{}};
        for (int k = 0; k < 4; ++k)
            contours[0].push_back(corners + static_cast<size_t>(faceCorners[face][k]));
        for (const auto& hole : faceHoles[static_cast<size_t>(face)])
            contours.push_back(hole);
        FaceTriangulator(points, normal, triangles).Triangulate(contours);
    }
    auto mesh = MakeMesh(std::move(points), std::move(triangles));
    if (mesh->CalcVolume(ON_3dPoint(0, 0, 0)) <= 0)
        throw std::runtime_error("the block came out inside out");
    return mesh;
}

} // namespace

int main(int argc, char** argv)
{
    try {
        const std::string kind = argc > 1 ? argv[1] : "";
        if (kind == "scan" && argc == 4) {
            const long long triangles = std::atoll(argv[2]);
            if (triangles < 1000)
                throw std::invalid_argument("ask for at least 1000 triangles");
            Write(argv[3], ScanLike(static_cast<size_t>(triangles)));
        } else if (kind == "holed" && argc == 3) {
            Write(argv[2], HoledBlock());
        } else {
            std::fprintf(stderr, "usage: %s scan TRIANGLES out.stl | holed out.stl\n", argv[0]);
            return 2;
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "failed: %s\n", error.what());
        return 1;
    }
    return 0;
}
