#pragma once
// Copy-on-edit for the arrays of a mesh: a mesh may share its arrays with
// other meshes (group parts, shallow copies, tessellations made editable),
// and a command that edits one mesh in place must leave the others as they
// were. These give the mesh copies of its own before such an edit; arrays
// that were one object (a texture index array that is the vertex index
// array, a colour index array that is the normal index array, a UV array
// that is the texture list) stay one object. Missing arrays stay missing.
// Caller's thread; nothing else may use the mesh meanwhile.

namespace Vy {
class VyaMeshPrimitive;
}

// Copies the vertex, texture, normal and colour index arrays.
void OwnTriangleArrays(Vy::VyaMeshPrimitive& mesh);

// Copies the vertex array and the UV and texture-UV arrays.
void OwnVertexArrays(Vy::VyaMeshPrimitive& mesh);

// Copies every array: those above and the normal and colour arrays.
void OwnAllArrays(Vy::VyaMeshPrimitive& mesh);
