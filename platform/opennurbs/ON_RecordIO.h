// Pieces of the openNURBS object records that the curve and surface classes
// share, with the bytes openNURBS's ON_BinaryArchive writes for them:
//
//   double array   int count, then count doubles
//   point array    int count, then 3*count doubles (x, y, z per point)
//   object         ON_BinaryArchive::WriteObject's frame; a null object is a
//                  TCODE_OPENNURBS_CLASS chunk holding only the nil class
//                  uuid chunk
//
// Reading treats the archive as hostile: a count is checked against what
// the innermost open chunk still holds before anything is allocated for it
// (ON_BinaryArchive::CountFitsInChunk), so a negative count, one too large
// for the chunk, and any array read outside a chunk fail.
// On failure the output is left unchanged. Nothing throws except
// std::bad_alloc and what an object's own Read throws; not thread safe, like
// the archive.
#pragma once

#include <memory>
#include <vector>

class ON_3dPoint;
class ON_BinaryArchive;
class ON_Curve;
class ON_Object;

bool ON_WriteDoubleArray(ON_BinaryArchive& archive, const std::vector<double>& values);
bool ON_ReadDoubleArray(ON_BinaryArchive& archive, std::vector<double>& values);

bool ON_WritePointArray(ON_BinaryArchive& archive, const std::vector<ON_3dPoint>& points);
bool ON_ReadPointArray(ON_BinaryArchive& archive, std::vector<ON_3dPoint>& points);

// WriteObject for object != nullptr, the null-object frame otherwise.
bool ON_WriteObjectOrNull(ON_BinaryArchive& archive, const ON_Object* object);
// Reads one object frame that must hold an ON_Curve. A frame of the null
// object gives curve == nullptr and succeeds only when allow_null; an
// unknown class, another kind of object or a damaged frame fails.
bool ON_ReadCurveObject(ON_BinaryArchive& archive, std::unique_ptr<ON_Curve>& curve, bool allow_null);
