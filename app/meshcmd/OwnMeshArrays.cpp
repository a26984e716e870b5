/*
 * Gives a mesh fresh copies of its arrays. The old pointers are held while the copies are set, so
 * two slots that named one object can still be recognised by comparing them, and both then receive
 * the same copy.
 */
#include "app/meshcmd/OwnMeshArrays.h"

#include <memory>

#include "mesh/VyaMeshPrimitive.h"

using Vy::VyaMeshPrimitive;

namespace {

// Takes a const source and returns a mutable copy; null stays null, so callers can copy before
// testing for presence.
template <class T>
std::shared_ptr<T> CopyOf(const std::shared_ptr<const T>& array)
{
    return array ? std::make_shared<T>(*array) : nullptr;
}

} // namespace

void OwnTriangleArrays(VyaMeshPrimitive& mesh)
{
    const auto triangles = mesh.GetVertexIndexArray();
    const auto textures = mesh.GetTextureUVIndexArray();
    const auto normals = mesh.GetNormalIndexArray();
    const auto colors = mesh.GetColorIndexArray();
    const auto ownTriangles = CopyOf(triangles);
    mesh.SetVertexIndexArray(ownTriangles);
    if (textures)
        mesh.SetTextureUVIndexArray(textures == triangles ? ownTriangles : CopyOf(textures));
    const auto ownNormals = CopyOf(normals);
    if (normals)
        mesh.SetNormalIndexArray(ownNormals);
    // Colour indices exist here, so a pointer equal to normals means normals is not null either
    // and ownNormals holds a real copy.
    if (colors)
        mesh.SetColorIndexArray(colors == normals ? ownNormals : CopyOf(colors));
}

void OwnVertexArrays(VyaMeshPrimitive& mesh)
{
    if (const auto vertices = mesh.GetVertexArray())
        mesh.SetVertexArray(CopyOf(vertices));
    const auto uv = mesh.GetUVArray();
    const auto texture = mesh.GetTextureUVArray();
    const auto ownTexture = CopyOf(texture);
    if (texture)
        mesh.SetTextureUVArray(ownTexture);
    if (uv)
        mesh.SetUVArray(uv == texture ? ownTexture : CopyOf(uv));
}

void OwnAllArrays(VyaMeshPrimitive& mesh)
{
    OwnVertexArrays(mesh);
    OwnTriangleArrays(mesh);
    if (const auto normals = mesh.GetNormalArray())
        mesh.SetNormalArray(CopyOf(normals));
    if (const auto colors = mesh.GetColorArray())
        mesh.SetColorArray(CopyOf(colors));
}
