// VywDocumentSupplement: what a document file keeps of its models beyond
// their object records, written after the last of them.
//
// The records of the model classes have no room for three things a model
// holds: the texture of a shading shape (its record names the material
// only), the texture coordinates of a mesh (the mesh record ends with its
// UV array) and the plane, grid lines and segment of a plane symbol (its
// record is the shape's). Their records cannot grow: they carry no length,
// and the Windows program reads them field by field. A document whose
// models hold any of these gets a supplement after its last model instead:
//
//   "ORVX", uint32 version 1;
//   uint64 n, then n x (mesh: object reference, texture-UV array record,
//       texture-UV index array record; VyaMeshPrimitive::
//       SerializeTextureCoordinates), for the meshes written with texture
//       coordinates, in the order written;
//   uint64 n, then n x (shading shape: object reference; its file texture:
//       object reference; the texture's path: wide string), in the order of
//       the models' walks;
//   uint64 n, then n x (plane symbol: object reference; its plane: ON_Plane
//       record; width, height: doubles; grid line count: uint64; segment:
//       byte 1 and uint16 id, or byte 0).
//
// References are the archive's: back references to objects of the models
// just written, except a file texture, which is written here in full the
// first time (no record of the models holds one). Readers that stop after
// the models (the Windows program, this program before the supplement)
// pass over it; files without one (every file written before, every file
// without those things) read as before. Bytes after the models that do not
// start a supplement, or one of a later version, are passed over as well.
//
// A texture that is not a file (a picture held in memory) has no form in
// the file: WriteDocumentSupplement leaves it out and says so.
//
// The reader treats the file as hostile: counts are checked against the
// bytes left, references against the class they must be, texture
// coordinates against their mesh (CArchiveException). It sets what it reads
// through the objects' own setters, before the walk that finishes reading.
#pragma once

#include <string>
#include <vector>

namespace Vy {

class VymArchive;
class VymModel;

// Saving: the texts of what could not be kept, one per kind, for the user.
inline constexpr const wchar_t* kMemoryTexturesNotKeptText = L"画像ファイルのないテクスチャ";
inline constexpr const wchar_t* kNotKeptHeadingText = L"次のものは保存されませんでした";

// Storing: writes the supplement of `models` (null entries are passed over)
// when they hold anything for it, nothing otherwise. Returns what could not
// be kept (texts above, with counts), empty when everything was.
std::vector<std::wstring> WriteDocumentSupplement(VymArchive& archive, const std::vector<VymModel*>& models);

// Loading, right after the last model: reads a supplement when one follows
// and gives the objects read what it holds.
void ReadDocumentSupplement(VymArchive& archive);

} // namespace Vy
