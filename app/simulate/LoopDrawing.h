#pragma once
// What the 2-D simulation commands draw and read: loops as polylines in a
// model's work body, the expansion's steps as edges coloured by length, and
// the loop file "loop.txt" of the process's current folder.
//
// User-interface thread only (the model is changed).

#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "app/simulate/LoopSimulation2D.h"
#include "platform/opennurbs/ON_Color.h"

namespace Vy {
class VymModel;
} // namespace Vy

// The loop file's name, opened in the process's current folder.
inline constexpr const wchar_t* kLoopFileName = L"loop.txt";

// The loop of the file (ReadLoop2D); std::runtime_error with the reason, as
// the readers give it, when it cannot be opened as a regular file or is
// refused by ReadLoop2D.
std::vector<ON_2dPoint> ReadLoopFile(const std::wstring& path);
// ReadLoopFile, or false after the file's name and the reason were shown in
// the program's language (ReportFailedImport).
bool ReadLoopFileOrReport(const std::wstring& path, std::vector<ON_2dPoint>& loop);

// A closed polyline of the points (z = 0; the first point repeated at the
// end) in the colour, added to the model's work body. The model is not
// cleared. std::invalid_argument for a null model or no points.
void AddLoopPolyline(const std::vector<ON_2dPoint>& points, const boost::intrusive_ptr<Vy::VymModel>& model,
                     const ON_Color& color);

// Draws every shape it is told of into the model: each edge (point i to
// point i + 1, the last to the first) its own two-point polyline, coloured
// (0, 255 - e, e, 255) with e = 255 (length - shortest) / (longest -
// shortest) truncated: short edges green, long ones blue. When all edges are
// equally long they are green.
class RegistLoopCallbackOnStep : public CallbackOnStep
{
public:
    explicit RegistLoopCallbackOnStep(boost::intrusive_ptr<Vy::VymModel> model);
    void OnStep(const std::vector<ON_2dPoint>& shape, int step) override;

private:
    boost::intrusive_ptr<Vy::VymModel> m_model;
};
