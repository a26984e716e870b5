// The peer of the healing job: OpenVDB's voxel remesh, as modelling tools run
// it. A binary STL file becomes a narrow-band level set (half-width 3 voxels,
// voxel size = the longest extent of the box / R), the level set becomes a
// mesh at iso value 0 (quads split into two triangles), and the mesh is written
// as a binary STL file.
//
//   OpenVdbRemesh --resolution R input.stl output.stl
//
// Built only when OpenVDB is installed (Debian libopenvdb-dev); used by
// bench/run-heal-vs-openvdb.sh, which times it beside `Orvath --resolution R`.
#include <openvdb/openvdb.h>
#include <openvdb/tools/MeshToVolume.h>
#include <openvdb/tools/VolumeToMesh.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

struct Mesh
{
    std::vector<openvdb::Vec3s> points;
    std::vector<openvdb::Vec3I> triangles;
};

// A binary STL file as a triangle soup (three points per triangle).
Mesh ReadBinaryStl(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    char header[80];
    uint32_t count = 0;
    if (!in.read(header, sizeof header) || !in.read(reinterpret_cast<char*>(&count), sizeof count))
        throw std::runtime_error("cannot read " + path);
    Mesh mesh;
    mesh.points.reserve(size_t{3} * count);
    mesh.triangles.reserve(count);
    char record[50];
    for (uint32_t i = 0; i < count; ++i) {
        if (!in.read(record, sizeof record))
            throw std::runtime_error(path + " ends before its last triangle");
        float v[12];
        std::memcpy(v, record, sizeof v);
        const auto first = static_cast<openvdb::Index32>(mesh.points.size());
        for (int c = 0; c < 3; ++c)
            mesh.points.emplace_back(v[3 + 3 * c], v[4 + 3 * c], v[5 + 3 * c]);
        mesh.triangles.emplace_back(first, first + 1, first + 2);
    }
    return mesh;
}

void WriteBinaryStl(const std::string& path, const std::vector<openvdb::Vec3s>& points,
                    const std::vector<openvdb::Vec3I>& triangles)
{
    std::ofstream out(path, std::ios::binary);
    char header[80] = "OpenVDB voxel remesh";
    const auto count = static_cast<uint32_t>(triangles.size());
    out.write(header, sizeof header);
    out.write(reinterpret_cast<const char*>(&count), sizeof count);
    for (const openvdb::Vec3I& t : triangles) {
        const openvdb::Vec3s& a = points[t[0]];
        const openvdb::Vec3s& b = points[t[1]];
        const openvdb::Vec3s& c = points[t[2]];
        openvdb::Vec3s n = (b - a).cross(c - a);
        if (n.length() > 0.0f)
            n.normalize();
        float record[12] = {n[0], n[1], n[2], a[0], a[1], a[2], b[0], b[1], b[2], c[0], c[1], c[2]};
        const uint16_t attributes = 0;
        out.write(reinterpret_cast<const char*>(record), sizeof record);
        out.write(reinterpret_cast<const char*>(&attributes), sizeof attributes);
    }
    if (!out.flush())
        throw std::runtime_error("cannot write " + path);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 5 || std::strcmp(argv[1], "--resolution") != 0) {
        std::fprintf(stderr, "usage: %s --resolution R input.stl output.stl\n", argv[0]);
        return 2;
    }
    const int resolution = std::atoi(argv[2]);
    if (resolution < 1) {
        std::fprintf(stderr, "the resolution must be 1 or more\n");
        return 2;
    }
    try {
        openvdb::initialize();
        const Mesh mesh = ReadBinaryStl(argv[3]);
        if (mesh.triangles.empty())
            throw std::runtime_error("no triangles");
        openvdb::Vec3s lo = mesh.points.front(), hi = mesh.points.front();
        for (const openvdb::Vec3s& p : mesh.points) {
            lo = openvdb::math::minComponent(lo, p);
            hi = openvdb::math::maxComponent(hi, p);
        }
        const openvdb::Vec3s extent = hi - lo;
        const double voxelSize = std::max({extent[0], extent[1], extent[2]}) / static_cast<double>(resolution);
        const openvdb::math::Transform::Ptr transform = openvdb::math::Transform::createLinearTransform(voxelSize);
        const openvdb::FloatGrid::Ptr grid =
            openvdb::tools::meshToLevelSet<openvdb::FloatGrid>(*transform, mesh.points, mesh.triangles, 3.0f);

        std::vector<openvdb::Vec3s> points;
        std::vector<openvdb::Vec3I> triangles;
        std::vector<openvdb::Vec4I> quads;
        openvdb::tools::volumeToMesh(*grid, points, triangles, quads, 0.0);
        triangles.reserve(triangles.size() + 2 * quads.size());
        for (const openvdb::Vec4I& q : quads) {
            triangles.emplace_back(q[0], q[1], q[2]);
            triangles.emplace_back(q[0], q[2], q[3]);
        }
        WriteBinaryStl(argv[4], points, triangles);
        std::printf("%zu triangles in, %zu triangles out, voxel size %g\n", mesh.triangles.size(), triangles.size(),
                    voxelSize);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "failed: %s\n", error.what());
        return 1;
    }
    return 0;
}
