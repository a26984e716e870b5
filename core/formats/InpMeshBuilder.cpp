// The meshes of an Abaqus deck: outer element faces triangulated, one
// edge-marked mesh per instantiated part name.
#include "core/formats/InpOps.h"

#include "core/formats/EdgeMarkedMesh.h"
#include "core/formats/InputFile.h"
#include "core/model/CreateModelObject.h"
#include "core/model/VymBody.h"
#include "core/model/VymMesh.h"

#include <initializer_list>
#include <map>

namespace {

using TriangleIndex = Vy::VyaMeshPrimitive::TriangleIndex;

// A new vertex at the average of the given vertices; its index.
size_t AppendAverage(Vy::VyaMeshPrimitive::VertexArray& vertices, std::initializer_list<size_t> of)
{
    // The sum is complete before the new vertex is appended, as growing the array may move its
    // elements. `of` must not be empty, because its size is the divisor.
    ON_3dPoint sum(0, 0, 0);
    for (size_t v : of)
        sum = sum + vertices[v];
    vertices.push_back(sum / static_cast<double>(of.size()));
    return vertices.size() - 1;
}

} // namespace

// Appends one block's outer faces to the mesh in the part's own coordinates; the instance
// transform is left to the caller. `nodeToVertex` carries over between calls, so that blocks on
// the same node table share vertices. It must belong to this mesh and this table. On false,
// whatever was appended before the failure stays in the mesh.
bool AddInpOuterFaces(bool cornersOnly, bool splitQuads, boost::intrusive_ptr<Vy::VyaMeshPrimitive> mesh,
                      const InpElementBlock& block, const ON_Xform* /*instanceXform*/,
                      std::map<unsigned long long, unsigned long long>& nodeToVertex)
{
    if (!mesh || !block.m_nodes || !block.m_faceUses)
        return false;
    auto vertices = mesh->GetModifiableVertexArray();
    auto triangles = mesh->GetModifiableVertexIndexArray();
    if (!vertices || !triangles)
        return false;

    std::vector<size_t> d;
    for (const std::vector<uint64_t>& face : block.m_faces) {
        // The key ignores the starting node and the orientation, in which neighbouring elements
        // differ: {4, 3, 2, 1} rotates to {1, 4, 3, 2} and is reversed to {1, 2, 3, 4}.
        const auto use = block.m_faceUses->find(MakeInpFaceKey(face));
        if (use != block.m_faceUses->end() && use->second >= 2)
            continue;   // shared by two elements: inside
        d.clear();
        for (uint64_t node : face) {
            // The current size is the index the new vertex will get, so the entry is right only
            // because the push follows before anything else is appended.
            auto [it, added] = nodeToVertex.try_emplace(node, vertices->size());
            if (added) {
                const auto point = block.m_nodes->find(node);
                if (point == block.m_nodes->end()) {
                    // Without this the map would keep an index for which no vertex was added.
                    nodeToVertex.erase(it);
                    return false;
                }
                vertices->push_back(point->second);
            }
            d.push_back(static_cast<size_t>(it->second));
        }
        auto add = [&](size_t a, size_t b, size_t c) { triangles->push_back(TriangleIndex(a, b, c)); };
        // The number of nodes picks the pattern: 3 and 4 are corners only, while 6 and 8 alternate
        // corners and mid-side nodes, with corners at the even positions.
        switch (d.size()) {
        case 3:
            add(d[0], d[1], d[2]);
            break;
        case 4:
            if (splitQuads) {
                // Four triangles fan round a new centre vertex and keep the face's orientation.
                // The centre is not entered in the node map, since no node stands for it.
                const size_t c = AppendAverage(*vertices, {d[0], d[1], d[2], d[3]});
                add(d[0], d[1], c);
                add(d[1], d[2], c);
                add(d[2], d[3], c);
                add(d[3], d[0], c);
            } else {
                add(d[0], d[1], d[2]);
                add(d[0], d[2], d[3]);
            }
            break;
        case 6:
            if (cornersOnly) {
                // The mid-side nodes have already been added as vertices above; here they are just
                // not used by a triangle.
                add(d[0], d[2], d[4]);
            } else {
                // Three triangles cut off the corners and the last one joins the three mid-side
                // nodes, all in the face's orientation.
                add(d[0], d[1], d[5]);
                add(d[1], d[2], d[3]);
                add(d[3], d[4], d[5]);
                add(d[1], d[3], d[5]);
            }
            break;
        case 8: {
            // Both variants need this centre, which is averaged from the mid-side nodes even when
            // only corners form the rim.
            const size_t c = AppendAverage(*vertices, {d[1], d[3], d[5], d[7]});
            if (cornersOnly) {
                // Four triangles over the corners; the remainder closes the ring, as 6 + 2 leads
                // back to 0.
                for (size_t i = 0; i < 8; i += 2)
                    add(d[i], d[(i + 2) % 8], c);
            } else {
                for (size_t i = 0; i < 8; ++i)
                    add(d[i], d[(i + 1) % 8], c);
            }
            break;
        }
        default:
            break;
        }
    }
    return true;
}

bool BuildInpMeshes(bool cornersOnly, bool splitQuads, boost::intrusive_ptr<Vy::VymBody> body,
                    const std::vector<InpElementBlock>& blocks, double scale)
{
    if (!body)
        return false;
    // Holds pointers into `blocks`, which must therefore stay unchanged during the build. The
    // empty name stands for the deck outside parts.
    std::map<std::string, std::vector<const InpElementBlock*>> partBlocks;
    // The meshes to make: the deck outside parts first, then every instance
    // in deck order.
    std::vector<std::pair<std::string, ON_Xform>> placements;
    bool outside = false;
    for (const InpElementBlock& block : blocks) {
        if (block.m_bInstance)
            continue;
        partBlocks[block.m_part].push_back(&block);
        outside = outside || block.m_part.empty();
    }
    if (outside)
        placements.emplace_back(std::string(), ON_Xform(1.0));
    // A part placed twice gives two separate meshes, and a part without an instance gives none.
    for (const InpElementBlock& block : blocks)
        if (block.m_bInstance)
            placements.emplace_back(block.m_part, block.m_instanceXform);

    bool built = true;
    for (const auto& [part, xform] : placements) {
        auto shape = Vy::CreateModelObject<Vy::VymMesh>(body->GetModel());
        boost::intrusive_ptr<EdgeMarkedMesh> primitive(new EdgeMarkedMesh);
        // A new mesh gets both arrays first, because AddInpOuterFaces refuses a mesh that lacks
        // either.
        primitive->SetVertexArray(std::make_shared<Vy::VyaMeshPrimitive::VertexArray>());
        primitive->SetVertexIndexArray(std::make_shared<Vy::VyaMeshPrimitive::TriangleIndexArray>());
        // One map per node table: the same node number in two tables names different points,
        // whereas blocks sharing a table must meet in common vertices.
        std::map<const InpNodeTable*, std::map<unsigned long long, unsigned long long>> nodeMaps;
        // The call stands before `&& built`, so later blocks are still added after one has failed.
        // A name without blocks leaves the mesh empty.
        if (const auto found = partBlocks.find(part); found != partBlocks.end())
            for (const InpElementBlock* block : found->second)
                built = AddInpOuterFaces(cornersOnly, splitQuads, primitive, *block, &xform,
                                         nodeMaps[block->m_nodes.get()]) && built;
        // The faces are made in the part's coordinates; the instance puts
        // them in place (a turn and a shift: no face turns inside out).
        for (ON_3dPoint& point : *primitive->GetModifiableVertexArray())
            point = xform * point;
        // Comes after the vertices are moved, so that the normals fit the placed triangles.
        primitive->CreateNormalPerTriangle();
        shape->SetPrimitive(primitive);
        body->AddShape(shape);
    }
    // Applied once, when all shapes are in the body, so the scale also covers the instances'
    // translations.
    body->Transform(ON_Xform(scale));
    return built;
}

bool ImportInpFile(bool cornersOnly, bool splitQuads, const std::wstring& path,
                   boost::intrusive_ptr<Vy::VymBody> body, double scale, std::string* why, std::string* note)
{
    // Cleared first, so that a failed import leaves no note from an earlier one.
    if (note)
        note->clear();
    InpOps ops;
    if (!ops.Read(path, why))
        return false;
    std::vector<InpElementBlock> blocks;
    // Reading, collecting and the test for triangles all come before the build, so a refused deck
    // leaves the body untouched.
    if (!CollectInpElementBlocks(ops, blocks, why))
        return false;
    // A deck that gives no triangle is not read as empty meshes.
    if (const std::string nothing = InpNothingToBuildText(blocks); !nothing.empty())
        return Vy::FailWith(why, nothing);
    BuildInpMeshes(cornersOnly, splitQuads, body, blocks, scale);
    // A deck can succeed with some element types skipped; the note names them with their counts
    // and is empty when there are none.
    if (note)
        *note = InpNotReadText(blocks);
    return true;
}
