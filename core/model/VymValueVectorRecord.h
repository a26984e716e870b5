#pragma once
// Value-vector records of model members, for the classes' Serialize.
//
// A vector is stored as a uint64 element count followed by the elements in
// order, little-endian:
//   unsigned short   2 bytes
//   ON_3fPoint       x, y, z as float32
//   ON_3fVector      x, y, z as float32
//   ON_Color         the colour record of the document archive (4 bytes)
//   ON_3dPoint       x, y, z as float64
//   ON_Line          from, then to, each as three float64
//
// Loading checks the count against the bytes left in the archive before it
// reserves anything (CArchiveException endOfFile when the elements cannot all
// be there), then appends the elements read to `values` (which is empty for
// an object being read). A short read raises CArchiveException endOfFile.
// Store* needs a storing archive and Load* a loading one.

#include <vector>

#include "platform/opennurbs/ON_Color.h"
#include "platform/opennurbs/ON_Line.h"
#include "platform/opennurbs/ON_Point.h"

class CArchive;

namespace Vy {

void StoreValueVector(CArchive& ar, const std::vector<unsigned short>& values);
void StoreValueVector(CArchive& ar, const std::vector<ON_3fPoint>& values);
void StoreValueVector(CArchive& ar, const std::vector<ON_3fVector>& values);
void StoreValueVector(CArchive& ar, const std::vector<ON_Color>& values);
void StoreValueVector(CArchive& ar, const std::vector<ON_3dPoint>& values);
void StoreValueVector(CArchive& ar, const std::vector<ON_Line>& values);

void LoadValueVector(CArchive& ar, std::vector<unsigned short>& values);
void LoadValueVector(CArchive& ar, std::vector<ON_3fPoint>& values);
void LoadValueVector(CArchive& ar, std::vector<ON_3fVector>& values);
void LoadValueVector(CArchive& ar, std::vector<ON_Color>& values);
void LoadValueVector(CArchive& ar, std::vector<ON_3dPoint>& values);
void LoadValueVector(CArchive& ar, std::vector<ON_Line>& values);

// Three float64 (x, y, z); used for single points of the records too.
void StorePoint(CArchive& ar, const ON_3dPoint& point);
void LoadPoint(CArchive& ar, ON_3dPoint& point);

} // namespace Vy
