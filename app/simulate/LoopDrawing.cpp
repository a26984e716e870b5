/*
 * Reads a planar loop from a file and draws loops into a model as polylines at z = 0. The closed
 * loop and the edges of a simulation step both go through one helper, which creates the polyline
 * and adds it to the model's work body. The step observer holds a counted reference to its model,
 * so the model stays alive as long as the observer does.
 */
#include "app/simulate/LoopDrawing.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <stdexcept>

#include "app/exchange/ImportPlacement.h"
#include "core/formats/InputFile.h"
#include "core/model/CreateModelObject.h"
#include "core/model/EraseShapeAndEmptyParents.h"
#include "core/model/VymBody.h"
#include "core/model/VymModel.h"
#include "core/model/VymPolyline.h"

namespace {

void AddPolyline(const std::vector<ON_3dPoint>& points, Vy::VymModel& model, const ON_Color& color)
{
    const boost::intrusive_ptr<Vy::VymPolyline> polyline = Vy::CreateModelObject<Vy::VymPolyline>(&model);
    polyline->SetPoints(points);
    polyline->SetColor(color);
    // The removal of the work body's last shape takes the body away.
    if (Vy::VymBody* work = Vy::GetOrCreateWorkBody(model))
        work->AddShape(polyline);
}

} // namespace

std::vector<ON_2dPoint> ReadLoopFile(const std::wstring& path)
{
    std::ifstream in;
    std::string why;
    if (!Vy::OpenInputFile(path, in, &why))
        throw std::runtime_error(why);
    return ReadLoop2D(in);
}

bool ReadLoopFileOrReport(const std::wstring& path, std::vector<ON_2dPoint>& loop)
{
    try {
        // Assigned only once the read has succeeded, so a failed read leaves the caller's loop as
        // it was.
        loop = ReadLoopFile(path);
        return true;
    } catch (const std::runtime_error& e) {
        ReportFailedImport(path, e.what());
        return false;
    }
}

void AddLoopPolyline(const std::vector<ON_2dPoint>& points, const boost::intrusive_ptr<Vy::VymModel>& model,
                     const ON_Color& color)
{
    if (!model)
        throw std::invalid_argument("AddLoopPolyline: no model");
    if (points.empty())
        throw std::invalid_argument("AddLoopPolyline: no points");
    std::vector<ON_3dPoint> closed;
    closed.reserve(points.size() + 1);
    for (const ON_2dPoint& p : points)
        closed.emplace_back(p.x, p.y, 0.0);
    // Three points become four here, the last equal to the first, which draws the closing edge.
    closed.push_back(closed.front());
    AddPolyline(closed, *model, color);
}

RegistLoopCallbackOnStep::RegistLoopCallbackOnStep(boost::intrusive_ptr<Vy::VymModel> model)
    : m_model(std::move(model))
{
    if (!m_model)
        throw std::invalid_argument("RegistLoopCallbackOnStep: no model");
}

// Nothing drawn earlier is removed, so the edges of successive steps pile up in the work body.
void RegistLoopCallbackOnStep::OnStep(const std::vector<ON_2dPoint>& shape, int /*step*/)
{
    const size_t n = shape.size();
    if (n == 0)
        return;
    std::vector<double> lengths(n);
    for (size_t i = 0; i < n; ++i) {
        const ON_2dPoint& a = shape[i];
        const ON_2dPoint& b = shape[(i + 1) % n];
        lengths[i] = std::hypot(b.x - a.x, b.y - a.y);
    }
    const auto [shortest, longest] = std::minmax_element(lengths.begin(), lengths.end());
    const double range = *longest - *shortest;
    for (size_t i = 0; i < n; ++i) {
        int e = 0;
        // The test avoids dividing by zero when all edges are equal. Lengths 2, 3 and 4 give a
        // range of 2, so the middle edge gets e = 127 (127.5 truncated) and the colour (0, 128,
        // 127, 255).
        if (range > 0.0)
            e = std::clamp(static_cast<int>((lengths[i] - *shortest) / (range / 255.0)), 0, 255);
        const ON_2dPoint& a = shape[i];
        const ON_2dPoint& b = shape[(i + 1) % n];
        AddPolyline({ON_3dPoint(a.x, a.y, 0.0), ON_3dPoint(b.x, b.y, 0.0)}, *m_model, ON_Color(0, 255 - e, e, 255));
    }
}
