// What a run of the sweep left where the user meets it, recorded so that the
// run on a model can be weighed against the same run on its twin
// (ModelTwins.h) after both sessions are gone:
//   - every shape of the document's three models where it is shown (instance
//     placements applied): meshes by their triangles, each turned round when
//     its placement mirrors (so that a closed mesh that faces out reads as
//     facing out wherever it is drawn), points, volumes by their corners and
//     voxels, B-rep faces by their surfaces' boxes, plane symbols;
//   - the texts of the messages and of the dialogs' fields as proposed;
//   - a picture of the command's view fitted to its model (ViewPicture);
//   - the names of the files the run wrote, and the faults the sweep found.
// CompareRuns tells the differences in words: the twin's shapes mapped back
// by the inverse of the relation are the model's (as sets: same counts, each
// within the tolerance), its numbers are the model's changed as the relation
// changes them, its picture is the model's (mirrored for a mirror).
#pragma once

#include "app/frame/CTarnwickDoc.h"
#include "app/frame/Tarnwick_3DViewBase.h"
#include "core/model/PlaneSymbol.h"
#include "core/model/RuntimeClassDownCast.h"
#include "core/model/VymAssembly.h"
#include "core/model/VymBody.h"
#include "core/model/VymFace.h"
#include "core/model/VymInstance.h"
#include "core/model/VymMesh.h"
#include "core/model/VymModel.h"
#include "core/model/VymPointSet.h"
#include "core/model/VymRasterImage3D.h"
#include "core/model/VymSurface.h"
#include "core/render/VyvRenderingContext.h"
#include "platform/image/CImage.h"
#include "tests/app/shell/sweep/ModelTwins.h"
#include "tests/app/shell/sweep/SweepSession.h"
#include "tests/support/Invariance.h"

#include <boost/any.hpp>
#include <boost/multi_array.hpp>

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <cwctype>
#include <filesystem>
#include <iomanip>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace SweepTest {

struct WorldMesh
{
    std::string path;
    std::vector<ON_3dPoint> vertices;
    std::vector<Vy::VyaMeshPrimitive::TriangleIndex> triangles; // turned where the placement mirrors
};

struct WorldPoints
{
    std::string path;
    std::vector<ON_3dPoint> points;
};

struct WorldVolume
{
    std::string path;
    ON_3dPoint origin;
    ON_3dVector axes[3];
    size_t counts[3] = {0, 0, 0};
    size_t components = 1;     // 3 for a volume of vectors (directions)
    bool single = false;       // values kept in single precision
    std::vector<double> values; // x fastest, then y, then z; `components` per voxel
};

struct WorldFace
{
    std::string path;
    ON_BoundingBox box;
    size_t loops = 0;
};

struct WorldPlane
{
    std::string path;
    ON_3dPoint origin;
    ON_3dVector x, y;
    double width = 0, height = 0;
};

struct Picture
{
    int width = 0, height = 0;
    std::vector<unsigned char> rgb; // rows from the top
};

struct RunRecord
{
    bool enabled = true;
    std::vector<WorldMesh> meshes;
    std::vector<WorldPoints> points;
    std::vector<WorldVolume> volumes;
    std::vector<WorldFace> faces;
    std::vector<WorldPlane> planes;
    std::vector<std::wstring> messages;
    std::vector<std::wstring> proposals; // "title / label: value" of each dialog field
    std::vector<UiDialogRequest> dialogs; // as the dialogs proposed them
    Picture picture;
    std::vector<std::string> files;
    std::vector<std::string> faults;
    bool openedInput = false;
    bool stopped = false; // the user pressed Stop
};

namespace RecordDetail {

template <class T> bool VolumeValues(const boost::any& any, WorldVolume& out)
{
    const auto* volume = boost::any_cast<boost::multi_array<T, 3>>(&any);
    if (!volume)
        return false;
    for (size_t d = 0; d < 3; ++d)
        out.counts[d] = volume->shape()[d];
    out.single = std::is_same_v<T, float> || std::is_same_v<T, ON_3fVector>;
    out.values.reserve(volume->num_elements());
    for (size_t z = 0; z < out.counts[2]; ++z)
        for (size_t y = 0; y < out.counts[1]; ++y)
            for (size_t x = 0; x < out.counts[0]; ++x) {
                const T& v = (*volume)[x][y][z];
                if constexpr (std::is_class_v<T>) {
                    out.components = 3;
                    out.values.insert(out.values.end(), {double(v.x), double(v.y), double(v.z)});
                } else {
                    out.values.push_back(double(v));
                }
            }
    return true;
}

class Recorder
{
public:
    explicit Recorder(RunRecord& record) : m_record(record) {}

    void Model(const Vy::VymModel& model, const std::string& name)
    {
        if (const auto root = model.GetRootInstance())
            Instance(*root, name);
    }

private:
    void Instance(const Vy::VymInstance& instance, const std::string& where)
    {
        if (!instance.IsVisible())
            return;
        const ON_Xform outer = m_placement;
        if (instance.GetTransform())
            m_placement = m_placement * *instance.GetTransform();
        if (const auto body = instance.GetChildBody()) {
            size_t i = 0;
            for (const auto& shape : body->GetShapes())
                if (shape && shape->IsVisible())
                    Shape(*shape, where + "/shape" + std::to_string(i++));
        }
        if (const auto assembly = instance.GetChildAssembly()) {
            size_t i = 0;
            for (const auto& child : assembly->GetChildInstances())
                if (child)
                    Instance(*child, where + "/" + std::to_string(i++));
        }
        m_placement = outer;
    }

    ON_3dPoint Placed(const ON_3dPoint& p) const { return m_placement * p; }
    ON_3dVector PlacedVector(const ON_3dVector& v) const { return Placed(ON_3dPoint(v)) - Placed(ON_3dPoint(0, 0, 0)); }
    bool Mirrors() const { return m_placement.Determinant() < 0; }

    void Shape(const Vy::VymShape& shape, const std::string& where)
    {
        auto* object = const_cast<Vy::VymShape*>(&shape);
        if (const auto* mesh = Vy::RuntimeClassDownCast<Vy::VymMesh>(object)) {
            const auto primitive = mesh->GetPrimitive();
            if (!primitive || !primitive->GetVertexArray() || !primitive->GetVertexIndexArray())
                return;
            WorldMesh out{where, {}, *primitive->GetVertexIndexArray()};
            for (const ON_3dPoint& p : *primitive->GetVertexArray())
                out.vertices.push_back(Placed(p));
            if (Mirrors())
                for (auto& t : out.triangles)
                    std::swap(t[1], t[2]);
            m_record.meshes.push_back(std::move(out));
        } else if (const auto* points = Vy::RuntimeClassDownCast<Vy::VymPointSet>(object)) {
            WorldPoints out{where, {}};
            for (const ON_3fPoint& p : points->GetPoints())
                out.points.push_back(Placed(ON_3dPoint(p.x, p.y, p.z)));
            m_record.points.push_back(std::move(out));
        } else if (const auto* image = Vy::RuntimeClassDownCast<Vy::VymRasterImage3D>(object)) {
            WorldVolume out;
            out.path = where;
            out.origin = Placed(image->GetOrigin());
            out.axes[0] = PlacedVector(image->GetVectorX());
            out.axes[1] = PlacedVector(image->GetVectorY());
            out.axes[2] = PlacedVector(image->GetVectorZ());
            const boost::any& any = image->GetAnyVolumes();
            (VolumeValues<unsigned char>(any, out) || VolumeValues<unsigned short>(any, out) ||
             VolumeValues<float>(any, out) || VolumeValues<double>(any, out) || VolumeValues<char>(any, out) ||
             VolumeValues<short>(any, out) || VolumeValues<unsigned>(any, out) ||
             VolumeValues<ON_3fVector>(any, out) || VolumeValues<ON_3dVector>(any, out));
            m_record.volumes.push_back(std::move(out));
        } else if (const auto* face = Vy::RuntimeClassDownCast<Vy::VymFace>(object)) {
            WorldFace out{where, {}, face->GetLoops().size()};
            const auto surface = face->GetSurface();
            const auto* primitive = surface ? surface->GetPrimitive().get() : nullptr;
            double box[6] = {};
            if (primitive && primitive->GetBBox(box, box + 3))
                for (int corner = 0; corner < 8; ++corner)
                    out.box.Set(Placed(ON_3dPoint(box[corner & 1 ? 3 : 0], box[corner & 2 ? 4 : 1],
                                                  box[corner & 4 ? 5 : 2])),
                                TRUE);
            m_record.faces.push_back(std::move(out));
        } else if (const auto* symbol = Vy::RuntimeClassDownCast<Vy::PlaneSymbol>(object)) {
            const Vy::VyuLimitPlane& plane = symbol->GetPlane();
            m_record.planes.push_back({where, Placed(plane.origin), PlacedVector(plane.xaxis),
                                       PlacedVector(plane.yaxis), plane.Width(), plane.Height()});
        }
    }

    RunRecord& m_record;
    ON_Xform m_placement = ON_Xform::IdentityTransformation;
};

} // namespace RecordDetail

// The document's three models as shown.
inline void RecordDocument(const CTarnwickDoc& document, RunRecord& record)
{
    RecordDetail::Recorder recorder(record);
    recorder.Model(*document.GetVymModel(), "model1");
    recorder.Model(*document.GetSecondModel(), "model2");
    recorder.Model(*document.GetEdgeMarkedMeshModel(), "model3");
}

// The texts the user read in a run's dialogs: each field's value as the
// dialog proposed it, after its title and label.
inline std::vector<std::wstring> ProposedTexts(const std::vector<UiDialogRequest>& dialogs)
{
    std::vector<std::wstring> texts;
    for (const UiDialogRequest& dialog : dialogs)
        for (const UiDialogField& field : dialog.fields)
            if (!field.list)
                texts.push_back(dialog.title + L" / " + field.label + L": " + field.value);
    return texts;
}

// A picture of the view fitted to its model from the side where model x runs
// to the right and y and z lean towards the viewer, 64 x 48 pixels without
// multisampling, lit straight from the eye: a mirror in x then mirrors the
// picture exactly (multisampling's pattern and a light from the upper left
// are no mirror images of themselves). The camera and the light are put back
// afterwards.
inline Picture ViewPicture(Tarnwick_3DViewBase& view)
{
    const ON_Xform camera = view.GetModelViewMatrix();
    const double scale = view.GetScale(), angle = view.GetViewAngle();
    Vy::VyvRenderingContext* context = view.GetWindowRenderingContext();
    const ON_3dVector light = context ? context->GetDefaultLightDirInScreen() : ON_3dVector(0, 0, 1);
    if (context)
        context->SetDefaultLightDirInScreen(ON_3dVector(0, 0, 1));
    Picture picture;
    view.ChangeViewDirection(ON_3dVector(1, 0, 0), ON_3dVector(0, 0.8, -0.6));
    const Vy::vector4 white{1.0f, 1.0f, 1.0f, 1.0f};
    if (const auto image = view.DrawBitmap(CSize(64, 48), 0, {white, white, white, white}, false)) {
        picture.width = image->GetWidth();
        picture.height = image->GetHeight();
        for (int y = 0; y < picture.height; ++y)
            for (int x = 0; x < picture.width; ++x) {
                const auto* p = static_cast<const unsigned char*>(image->GetPixelAddress(x, y));
                picture.rgb.insert(picture.rgb.end(), {p[2], p[1], p[0]});
            }
    }
    if (context)
        context->SetDefaultLightDirInScreen(light);
    view.SetModelViewMatrix(camera);
    view.SetScale(scale);
    view.SetViewAngle(angle);
    return picture;
}

// ---------------------------------------------------------------------------
// Numbers in texts

// A number as the user reads it in a text, with the rounding of its last
// digit (half its unit; none for a whole number of a few digits).
struct ShownNumber
{
    double value = 0;
    double rounding = 0;
};

// The text with every number replaced by '#', and the numbers. Numbers
// followed by "sec" or "[sec]" (elapsed times) become '~' and are left out:
// they differ from run to run.
inline std::wstring SplitNumbers(const std::wstring& text, std::vector<ShownNumber>& numbers)
{
    std::wstring skeleton;
    size_t i = 0;
    while (i < text.size()) {
        const bool sign = (text[i] == L'-' || text[i] == L'+') && i + 1 < text.size() &&
                          (std::iswdigit(text[i + 1]) || text[i + 1] == L'.');
        const bool startsNumber = std::iswdigit(text[i]) || sign ||
                                  (text[i] == L'.' && i + 1 < text.size() && std::iswdigit(text[i + 1]));
        const bool inWord = i > 0 && (std::iswalpha(text[i - 1]) || text[i - 1] == L'_');
        if (!startsNumber || inWord) {
            skeleton += text[i++];
            continue;
        }
        size_t end = i + (sign ? 1 : 0);
        size_t digits = 0, decimals = 0;
        bool point = false;
        while (end < text.size() && (std::iswdigit(text[end]) || (text[end] == L'.' && !point))) {
            if (text[end] == L'.')
                point = true;
            else {
                ++digits;
                decimals += point ? 1 : 0;
            }
            ++end;
        }
        int exponent = 0;
        if (end + 1 < text.size() && (text[end] == L'e' || text[end] == L'E') &&
            (std::iswdigit(text[end + 1]) ||
             ((text[end + 1] == L'-' || text[end + 1] == L'+') && end + 2 < text.size() && std::iswdigit(text[end + 2])))) {
            size_t e = end + 1;
            if (text[e] == L'-' || text[e] == L'+')
                ++e;
            while (e < text.size() && std::iswdigit(text[e]))
                ++e;
            exponent = std::stoi(text.substr(end + 1, e - end - 1));
            end = e;
        }
        const std::wstring word = text.substr(i, end - i);
        size_t after = end;
        while (after < text.size() && (text[after] == L' ' || text[after] == L'['))
            ++after;
        if (text.compare(after, 3, L"sec") == 0) {
            skeleton += L'~';
        } else {
            ShownNumber number;
            number.value = std::wcstod(word.c_str(), nullptr);
            if (point || exponent != 0)
                number.rounding = 0.5 * std::pow(10.0, exponent - int(decimals));
            else if (digits >= 6)
                number.rounding = 0.5;
            numbers.push_back(number);
            skeleton += L'#';
        }
        i = end;
    }
    return skeleton;
}

// How a number of the twin may relate to the model's under a relation: the
// same (a count, a ratio, an angle), a length, area or volume scaled by the
// power, a coordinate moved by the offset or mirrored (under a mirror the
// least and the greatest x change places: any of `mirrored`, the model's
// numbers of the run, negated). The tolerance is the two texts' rounding
// plus the measure's own (Invariance.h's, spread over the power). Empty when
// it matches; otherwise what was expected.
inline std::optional<std::string> NumberDiffers(const ShownNumber& base, const ShownNumber& twin, const TwinOf& t,
                                                double size, const std::vector<ShownNumber>& mirrored = {})
{
    const Inv::Relation& r = t.relation;
    if (std::isnan(base.value) || std::isnan(twin.value))
        return std::isnan(base.value) == std::isnan(twin.value) ? std::nullopt
                                                                 : std::optional<std::string>("a number where the other is nan");
    for (int power = 0; power <= 3; ++power) {
        const double factor = r.Factor(power);
        const double measure = power == 0 ? 1e-12 * std::fabs(base.value)
                                          : power * Inv::LengthTolerance(size, 1e-12, r) * std::pow(size, power - 1);
        const double tolerance = base.rounding + twin.rounding / factor + measure;
        std::vector<double> expected{base.value};
        if (power == 1 && r.kind == Inv::Kind::Translate)
            expected = {base.value, base.value + r.amount, base.value - r.amount};
        if (r.kind == Inv::Kind::Mirror) {
            expected = {base.value, -base.value};
            for (const ShownNumber& other : mirrored)
                if (std::fabs(twin.value + other.value) <= other.rounding + twin.rounding + measure)
                    return std::nullopt;
        }
        for (double e : expected)
            if (std::fabs(twin.value / factor - e) <= tolerance)
                return std::nullopt;
    }
    std::ostringstream out;
    out << std::setprecision(10) << base.value << " in the model's run";
    return out.str();
}

// The texts of two runs, one by one: the same words, numbers as
// NumberDiffers allows.
inline void CompareTexts(const char* what, const std::vector<std::wstring>& base, const std::vector<std::wstring>& twin,
                         const TwinOf& t, double size, std::vector<std::string>& differences)
{
    if (base.size() != twin.size()) {
        std::string list;
        for (const auto& text : twin)
            list += " [" + Utf8(text) + "]";
        std::string model;
        for (const auto& text : base)
            model += " [" + Utf8(text) + "]";
        differences.push_back(std::to_string(twin.size()) + " " + what + ":" + list + " where the model's run had " +
                              std::to_string(base.size()) + ":" + model);
        return;
    }
    std::vector<ShownNumber> all;
    for (const std::wstring& text : base)
        SplitNumbers(text, all);
    for (size_t i = 0; i < base.size(); ++i) {
        std::vector<ShownNumber> baseNumbers, twinNumbers;
        const std::wstring baseWords = SplitNumbers(base[i], baseNumbers);
        const std::wstring twinWords = SplitNumbers(twin[i], twinNumbers);
        if (baseWords != twinWords || baseNumbers.size() != twinNumbers.size()) {
            differences.push_back(std::string(what) + " \"" + Utf8(twin[i]) + "\" where the model's run had \"" +
                                  Utf8(base[i]) + "\"");
            continue;
        }
        for (size_t n = 0; n < baseNumbers.size(); ++n)
            if (const auto expected = NumberDiffers(baseNumbers[n], twinNumbers[n], t, size, all)) {
                differences.push_back(std::string(what) + " \"" + Utf8(twin[i]) + "\": number " +
                                      std::to_string(n + 1) + " where the model's run had \"" + Utf8(base[i]) +
                                      "\" (" + *expected + ")");
                break;
            }
    }
}

// ---------------------------------------------------------------------------
// Shapes

// Bounds of a comparison, each with its reason where it is larger than the
// relation's own (Invariance.h).
struct Bounds
{
    double relative = 1e-9;   // of the model's size, for positions
    double floatUlps = 0;     // units in the last place of a float where the twin lies (single-precision data)
    double valueRelative = 0; // of a volume's largest value, for its voxels
    // A distance band's edge: a voxel that holds the far value (the volume's
    // largest) in one run may hold a distance in the other where it lies at
    // the band's edge in both (a neighbour in the band where it is far, a
    // far neighbour where it is in the band), so that the rounding of where
    // the twin lies decides whether the band reaches it; at most one voxel
    // in a thousand.
    bool bandFringe = false;
};

inline double PositionTolerance(double size, const Bounds& bounds, const Inv::Relation& r)
{
    const double reach = Inv::Reach(size, r);
    return Inv::LengthTolerance(size, bounds.relative, r) +
           bounds.floatUlps * std::ldexp(1.0, std::ilogb(std::max(reach, 1e-30)) - 23);
}

inline std::string PointText(const ON_3dPoint& p)
{
    std::ostringstream out;
    out << std::setprecision(12) << "(" << p.x << ", " << p.y << ", " << p.z << ")";
    return out.str();
}

// Whether two meshes hold the same triangles as sets: as many, and each of
// the twin's, mapped back, on one of the model's (each used once) with its
// corners within the tolerance in the same turn (the opposite turn where
// `turned`). Triangles are found by their centres in a grid of cells twice
// the tolerance, so that a mesh of a voxel grid, whose centres line up in
// planes, costs no more than another. Empty when they match; otherwise the
// first triangle that is none of the model's, in words.
inline std::string TrianglesDiffer(const WorldMesh& base, const WorldMesh& twin, const Inv::Relation& r,
                                   double tolerance, bool turned)
{
    using Corners = std::array<ON_3dPoint, 3>;
    const auto corners = [](const WorldMesh& mesh, size_t t, const Inv::Relation* back) {
        Corners c;
        for (int k = 0; k < 3; ++k) {
            const size_t v = mesh.triangles[t][k];
            c[k] = v < mesh.vertices.size() ? mesh.vertices[v] : ON_3dPoint(HUGE_VAL, HUGE_VAL, HUGE_VAL);
            if (back)
                c[k] = back->Unapply(c[k]);
        }
        return c;
    };
    const double cell = 2 * tolerance + 1e-300;
    const auto key = [&](const Corners& c) {
        const ON_3dPoint m = (c[0] + c[1] + c[2]) / 3;
        return std::array<long long, 3>{(long long)std::floor(m.x / cell), (long long)std::floor(m.y / cell),
                                        (long long)std::floor(m.z / cell)};
    };
    std::map<std::array<long long, 3>, std::vector<size_t>> grid;
    std::vector<Corners> model(base.triangles.size());
    for (size_t t = 0; t < base.triangles.size(); ++t) {
        model[t] = corners(base, t, nullptr);
        grid[key(model[t])].push_back(t);
    }
    std::vector<bool> used(model.size(), false);
    for (size_t t = 0; t < twin.triangles.size(); ++t) {
        Corners c = corners(twin, t, &r);
        if (turned)
            std::swap(c[1], c[2]);
        const auto at = key(c);
        bool found = false;
        for (long long dx = -1; dx <= 1 && !found; ++dx)
            for (long long dy = -1; dy <= 1 && !found; ++dy)
                for (long long dz = -1; dz <= 1 && !found; ++dz) {
                    const auto it = grid.find({at[0] + dx, at[1] + dy, at[2] + dz});
                    if (it == grid.end())
                        continue;
                    for (size_t m : it->second) {
                        if (used[m])
                            continue;
                        for (int turn = 0; turn < 3 && !found; ++turn)
                            found = model[m][turn].DistanceTo(c[0]) <= tolerance &&
                                    model[m][(turn + 1) % 3].DistanceTo(c[1]) <= tolerance &&
                                    model[m][(turn + 2) % 3].DistanceTo(c[2]) <= tolerance;
                        if (found) {
                            used[m] = true;
                            break;
                        }
                    }
                }
        if (!found)
            return "triangle " + std::to_string(t) + " of the twin, mapped back to " + PointText(c[0]) + " " +
                   PointText(c[1]) + " " + PointText(c[2]) + ", is none of the model's" +
                   (turned ? " turned round" : "") + " (tolerance " + std::to_string(tolerance) + ")";
    }
    return {};
}

// How far the twin's corners, mapped back, lie from the nearest corner of
// the model's meshes at most (of a sample), in words.
inline std::string FarthestCorner(const std::vector<WorldMesh>& model, const WorldMesh& twin, const Inv::Relation& r)
{
    std::vector<ON_3dPoint> corners;
    for (const WorldMesh& mesh : model)
        corners.insert(corners.end(), mesh.vertices.begin(), mesh.vertices.end());
    if (corners.empty() || twin.vertices.empty())
        return {};
    double farthest = 0;
    ON_3dPoint where;
    // Some 200 of the twin's corners, spread over its list: enough to tell a
    // rounding from a different shape at a bounded cost.
    const size_t step = std::max<size_t>(1, twin.vertices.size() / 200);
    for (size_t i = 0; i < twin.vertices.size(); i += step) {
        const ON_3dPoint back = r.Unapply(twin.vertices[i]);
        double nearest = HUGE_VAL;
        for (const ON_3dPoint& c : corners)
            nearest = std::min(nearest, c.DistanceTo(back));
        if (nearest > farthest) {
            farthest = nearest;
            where = back;
        }
    }
    std::ostringstream out;
    out << std::setprecision(3) << "; its corners mapped back lie up to " << farthest << " from the model's, at "
        << PointText(where);
    return out.str();
}

// The farthest any point of `from` lies from the nearest of `to` (sorted
// by x), and which point that is; the search stops past `enough`.
inline std::pair<double, ON_3dPoint> FarthestFromNearest(const std::vector<ON_3dPoint>& from,
                                                         const std::vector<ON_3dPoint>& to, double enough)
{
    std::pair<double, ON_3dPoint> farthest{0, ON_3dPoint()};
    for (const ON_3dPoint& p : from) {
        double nearest = HUGE_VAL;
        auto it = std::lower_bound(to.begin(), to.end(), p.x - enough,
                                   [](const ON_3dPoint& a, double x) { return a.x < x; });
        for (; it != to.end() && it->x <= p.x + enough; ++it)
            nearest = std::min(nearest, it->DistanceTo(p));
        if (!(nearest <= farthest.first))
            farthest = {nearest, p};
        if (!(farthest.first <= enough))
            break;
    }
    return farthest;
}

// Whether two meshes differ in their edges without a neighbour or with more
// than one (corners at one place welded; where `counted` is false only in
// whether they have any: a border sampled otherwise has other edges) or in
// the side they face (the enclosed volume's sign, where closed); empty when
// they do not.
inline std::string SidesDiffer(const WorldMesh& base, const WorldMesh& twin, const Inv::Relation& r,
                               bool counted = true)
{
    struct Edges
    {
        size_t open = 0, shared = 0;
        double volume = 0;
    };
    const auto edges = [](const WorldMesh& mesh, const Inv::Relation* back) {
        // Corners at one place are one corner: a mesh cut otherwise may hold
        // a place once or once per face.
        std::map<std::array<double, 3>, size_t> places;
        std::vector<size_t> place(mesh.vertices.size());
        for (size_t v = 0; v < mesh.vertices.size(); ++v)
            place[v] = places.try_emplace({mesh.vertices[v].x, mesh.vertices[v].y, mesh.vertices[v].z}, v)
                           .first->second;
        const auto at = [&](size_t v) { return v < place.size() ? place[v] : v; };
        std::map<std::pair<size_t, size_t>, int> count;
        Edges e;
        for (const auto& t : mesh.triangles) {
            for (int k = 0; k < 3; ++k)
                ++count[std::minmax<size_t>(at(t[k]), at(t[(k + 1) % 3]))];
            if (t[0] < mesh.vertices.size() && t[1] < mesh.vertices.size() && t[2] < mesh.vertices.size()) {
                ON_3dPoint c[3];
                for (int k = 0; k < 3; ++k)
                    c[k] = back ? back->Unapply(mesh.vertices[t[k]]) : mesh.vertices[t[k]];
                // About the first corner, so that the sum does not carry the
                // distance from the origin.
                const ON_3dVector a = c[1] - c[0], b = c[2] - c[0];
                const ON_3dVector o = c[0] - (back ? back->Unapply(mesh.vertices.front()) : mesh.vertices.front());
                e.volume += ON_DotProduct(o, ON_CrossProduct(a, b)) / 6;
            }
        }
        for (const auto& [edge, n] : count) {
            e.open += n == 1;
            e.shared += n > 2;
        }
        return e;
    };
    const Edges model = edges(base, nullptr), other = edges(twin, &r);
    if (counted ? model.open != other.open || model.shared != other.shared
                : (model.open == 0) != (other.open == 0) || (model.shared == 0) != (other.shared == 0))
        return std::to_string(other.open) + " open and " + std::to_string(other.shared) +
               " overshared edges where the model's mesh has " + std::to_string(model.open) + " and " +
               std::to_string(model.shared);
    // Mapped back by a mirror the twin's turn is reversed: its volume too.
    const double sign = r.FlipsOrientation() ? -1 : 1;
    if (model.open == 0 &&
        ((model.volume > 0) != (sign * other.volume > 0) || (model.volume < 0) != (sign * other.volume < 0)))
        return "the mesh faces the other way (volume " + std::to_string(sign * other.volume) +
               " where the model's is " + std::to_string(model.volume) + ")";
    return {};
}

// Whether two meshes are the same surface cut into other triangles: as many
// corners and triangles, each corner of the twin's, mapped back, within the
// tolerance of one of the model's and each of the model's of one of the
// twin's, as many edges without a neighbour and with more than one, and the
// same side out (the enclosed volume of the same sign). For results where
// a tie (a cell's diagonal, a Delaunay tie) picks the triangles. Empty when
// they are; otherwise the first difference, in words.
inline std::string SurfacesDiffer(const WorldMesh& base, const WorldMesh& twin, const Inv::Relation& r,
                                  double tolerance)
{
    // The corners as sets of places (a mesh cut otherwise may hold each
    // place once or once per face), found in a grid of cells twice the
    // tolerance: a mesh of a voxel grid has its corners on few planes.
    const double cell = 2 * tolerance + 1e-300;
    using Key = std::array<long long, 3>;
    const auto key = [&](const ON_3dPoint& p) {
        return Key{(long long)std::floor(p.x / cell), (long long)std::floor(p.y / cell),
                   (long long)std::floor(p.z / cell)};
    };
    std::vector<ON_3dPoint> back;
    for (const ON_3dPoint& p : twin.vertices)
        back.push_back(r.Unapply(p));
    const auto farFrom = [&](const std::vector<ON_3dPoint>& from,
                             const std::vector<ON_3dPoint>& to) -> std::optional<ON_3dPoint> {
        std::map<Key, std::vector<size_t>> grid;
        for (size_t i = 0; i < to.size(); ++i)
            grid[key(to[i])].push_back(i);
        for (const ON_3dPoint& p : from) {
            const Key at = key(p);
            bool near = false;
            for (long long dx = -1; dx <= 1 && !near; ++dx)
                for (long long dy = -1; dy <= 1 && !near; ++dy)
                    for (long long dz = -1; dz <= 1 && !near; ++dz)
                        if (const auto it = grid.find({at[0] + dx, at[1] + dy, at[2] + dz}); it != grid.end())
                            for (size_t i : it->second)
                                if (to[i].DistanceTo(p) <= tolerance) {
                                    near = true;
                                    break;
                                }
            if (!near)
                return p;
        }
        return std::nullopt;
    };
    if (const auto p = farFrom(back, base.vertices))
        return "the twin's corner mapped back to " + PointText(*p) + " is none of the model's (tolerance " +
               std::to_string(tolerance) + ")";
    if (const auto p = farFrom(base.vertices, back))
        return "the model's corner " + PointText(*p) + " is none of the twin's (tolerance " + std::to_string(tolerance) +
               ")";
    return SidesDiffer(base, twin, r);
}

// The distance from a point to a triangle (the closest point by the
// regions of the triangle's corners, edges and face).
inline double PointTriangleDistance(const ON_3dPoint& p, const ON_3dPoint& a, const ON_3dPoint& b, const ON_3dPoint& c)
{
    const ON_3dVector ab = b - a, ac = c - a, ap = p - a;
    const double d1 = ON_DotProduct(ab, ap), d2 = ON_DotProduct(ac, ap);
    if (d1 <= 0 && d2 <= 0)
        return p.DistanceTo(a);
    const ON_3dVector bp = p - b;
    const double d3 = ON_DotProduct(ab, bp), d4 = ON_DotProduct(ac, bp);
    if (d3 >= 0 && d4 <= d3)
        return p.DistanceTo(b);
    const double vc = d1 * d4 - d3 * d2;
    if (vc <= 0 && d1 >= 0 && d3 <= 0 && d1 - d3 > 0)
        return p.DistanceTo(a + ab * (d1 / (d1 - d3)));
    const ON_3dVector cp = p - c;
    const double d5 = ON_DotProduct(ab, cp), d6 = ON_DotProduct(ac, cp);
    if (d6 >= 0 && d5 <= d6)
        return p.DistanceTo(c);
    const double vb = d5 * d2 - d1 * d6;
    if (vb <= 0 && d2 >= 0 && d6 <= 0 && d2 - d6 > 0)
        return p.DistanceTo(a + ac * (d2 / (d2 - d6)));
    const double va = d3 * d6 - d5 * d4;
    if (va <= 0 && d4 - d3 >= 0 && d5 - d6 >= 0 && (d4 - d3) + (d5 - d6) > 0)
        return p.DistanceTo(b + (c - b) * ((d4 - d3) / ((d4 - d3) + (d5 - d6))));
    const double sum = va + vb + vc;
    if (!(sum > 0)) // no area: the nearest of its sides
        return std::min({p.DistanceTo(a), p.DistanceTo(b), p.DistanceTo(c)});
    return p.DistanceTo(a + ab * (vb / sum) + ac * (vc / sum));
}

// Whether two meshes are the same shape sampled at other points: each
// corner of either, the twin's mapped back, within the tolerance of the
// other's surface, the same edges without a neighbour and the same side
// out; their counts may differ. For results a tie samples otherwise (where
// a ring of points starts on a closed outline). Empty when they are;
// otherwise the first difference, in words.
inline std::string ShapesDiffer(const WorldMesh& base, const WorldMesh& twin, const Inv::Relation& r, double tolerance)
{
    std::vector<ON_3dPoint> back;
    for (const ON_3dPoint& p : twin.vertices)
        back.push_back(r.Unapply(p));
    // A point far from every triangle of a mesh, or nothing: the triangles
    // are found in a grid of cells, each listed in every cell its box
    // widened by the tolerance meets.
    const auto farFrom = [&](const std::vector<ON_3dPoint>& points, const std::vector<ON_3dPoint>& corners,
                             const WorldMesh& mesh) -> std::optional<ON_3dPoint> {
        ON_BoundingBox box;
        double sides = 0;
        std::vector<std::array<size_t, 3>> triangles;
        for (const auto& t : mesh.triangles)
            if (t[0] < corners.size() && t[1] < corners.size() && t[2] < corners.size()) {
                triangles.push_back({size_t(t[0]), size_t(t[1]), size_t(t[2])});
                for (int k = 0; k < 3; ++k)
                    box.Set(corners[t[k]], TRUE);
                sides += corners[t[0]].DistanceTo(corners[t[1]]);
            }
        if (triangles.empty())
            return points.empty() ? std::nullopt : std::optional<ON_3dPoint>(points.front());
        const double cell = std::max(2 * sides / double(triangles.size()), 2 * tolerance) + 1e-300;
        using Key = std::array<long long, 3>;
        const auto key = [&](const ON_3dPoint& p, int k) { return (long long)std::floor((p[k] - box.m_min[k]) / cell); };
        std::map<Key, std::vector<size_t>> grid;
        for (size_t i = 0; i < triangles.size(); ++i) {
            ON_BoundingBox around;
            for (size_t v : triangles[i])
                around.Set(corners[v], TRUE);
            const ON_3dVector pad(tolerance, tolerance, tolerance);
            const ON_3dPoint low = around.m_min - pad, high = around.m_max + pad;
            for (long long x = key(low, 0); x <= key(high, 0); ++x)
                for (long long y = key(low, 1); y <= key(high, 1); ++y)
                    for (long long z = key(low, 2); z <= key(high, 2); ++z)
                        grid[{x, y, z}].push_back(i);
        }
        for (const ON_3dPoint& p : points) {
            const auto it = grid.find({key(p, 0), key(p, 1), key(p, 2)});
            bool near = false;
            if (it != grid.end())
                for (size_t i : it->second) {
                    const auto& t = triangles[i];
                    if (PointTriangleDistance(p, corners[t[0]], corners[t[1]], corners[t[2]]) <= tolerance) {
                        near = true;
                        break;
                    }
                }
            if (!near)
                return p;
        }
        return std::nullopt;
    };
    if (const auto p = farFrom(back, base.vertices, base))
        return "the twin's corner mapped back to " + PointText(*p) + " lies off the model's surface (tolerance " +
               std::to_string(tolerance) + ")";
    if (const auto p = farFrom(base.vertices, back, twin))
        return "the model's corner " + PointText(*p) + " lies off the twin's surface (tolerance " +
               std::to_string(tolerance) + ")";
    return SidesDiffer(base, twin, r, false);
}

// The twin's meshes mapped back against the model's, as sets of meshes (the
// order of bodies is no result): by their triangles, as surfaces cut
// otherwise, or as shapes sampled otherwise.
enum class MeshWeighing { Triangles, Surfaces, Shapes };

inline void CompareMeshes(const RunRecord& base, const RunRecord& twin, const TwinOf& t, double size,
                          const Bounds& bounds, std::vector<std::string>& differences,
                          MeshWeighing weighing = MeshWeighing::Triangles)
{
    const Inv::Relation& r = t.relation;
    if (base.meshes.size() != twin.meshes.size()) {
        differences.push_back(std::to_string(twin.meshes.size()) + " meshes where the model's run left " +
                              std::to_string(base.meshes.size()));
        return;
    }
    const double tolerance = PositionTolerance(size, bounds, r);
    std::vector<bool> used(base.meshes.size(), false);
    for (const WorldMesh& mesh : twin.meshes) {
        std::string why;
        bool found = false;
        for (size_t i = 0; i < base.meshes.size() && !found; ++i) {
            const WorldMesh& other = base.meshes[i];
            if (used[i] || (weighing != MeshWeighing::Shapes && other.triangles.size() != mesh.triangles.size()))
                continue;
            std::string differs = weighing == MeshWeighing::Shapes     ? ShapesDiffer(other, mesh, r, tolerance)
                                  : weighing == MeshWeighing::Surfaces ? SurfacesDiffer(other, mesh, r, tolerance)
                                                                       : TrianglesDiffer(other, mesh, r, tolerance,
                                                                                         r.FlipsOrientation());
            // What an input file brought in is the file's, not the model's.
            if (!differs.empty() && twin.openedInput && TrianglesDiffer(other, mesh, Inv::Permute(0), tolerance, false).empty())
                differs.clear();
            if (differs.empty())
                found = used[i] = true;
            else if (why.empty())
                why = ": " + differs;
        }
        if (!found) {
            std::string counts;
            for (const WorldMesh& other : base.meshes)
                counts += (counts.empty() ? "" : ", ") + std::to_string(other.triangles.size());
            differences.push_back("the mesh " + mesh.path + " (" + std::to_string(mesh.triangles.size()) +
                                  " triangles) is none of the model's run (of " + counts + " triangles)" + why +
                                  FarthestCorner(base.meshes, mesh, r));
        }
    }
}

// Two point lists as sets: as many points, each of the twin's, mapped back,
// within the tolerance of one of the model's, and each of the model's within
// the tolerance of one of the twin's mapped back (points a rounding has put
// on one place are not told apart).
inline void ComparePoints(const RunRecord& base, const RunRecord& twin, const TwinOf& t, double size,
                          const Bounds& bounds, std::vector<std::string>& differences)
{
    const Inv::Relation& r = t.relation;
    if (base.points.size() != twin.points.size()) {
        differences.push_back(std::to_string(twin.points.size()) + " point sets where the model's run left " +
                              std::to_string(base.points.size()));
        return;
    }
    const double tolerance = PositionTolerance(size, bounds, r);
    const auto byX = [](std::vector<ON_3dPoint> points) {
        std::sort(points.begin(), points.end(), [](const ON_3dPoint& a, const ON_3dPoint& b) { return a.x < b.x; });
        return points;
    };
    std::vector<bool> used(base.points.size(), false);
    for (const WorldPoints& set : twin.points) {
        std::string why;
        bool found = false;
        for (const bool fromFile : {false, true}) {
            // What an input file brought in is the file's, not the model's.
            if (fromFile && !twin.openedInput)
                break;
            std::vector<ON_3dPoint> back;
            for (const ON_3dPoint& p : set.points)
                back.push_back(fromFile ? p : r.Unapply(p));
            back = byX(std::move(back));
            for (size_t i = 0; i < base.points.size() && !found; ++i) {
                if (used[i] || base.points[i].points.size() != set.points.size())
                    continue;
                const std::vector<ON_3dPoint> model = byX(base.points[i].points);
                const auto there = FarthestFromNearest(back, model, tolerance);
                const auto here = FarthestFromNearest(model, back, tolerance);
                if (there.first <= tolerance && here.first <= tolerance)
                    found = used[i] = true;
                else if (why.empty())
                    why = there.first > tolerance
                              ? ": the twin's point mapped back to " + PointText(there.second) +
                                    " is none of the model's (tolerance " + std::to_string(tolerance) + ")"
                              : ": the model's point " + PointText(here.second) + " is none of the twin's (tolerance " +
                                    std::to_string(tolerance) + ")";
            }
            if (found)
                break;
        }
        if (!found)
            differences.push_back("the points " + set.path + " (" + std::to_string(set.points.size()) +
                                  ") are none of the model's run" + why);
    }
}

// A volume's voxel centre, and the voxel at a point (none outside).
inline ON_3dPoint VoxelCentre(const WorldVolume& v, size_t x, size_t y, size_t z)
{
    return v.origin + v.axes[0] * ((x + 0.5) / double(v.counts[0])) + v.axes[1] * ((y + 0.5) / double(v.counts[1])) +
           v.axes[2] * ((z + 0.5) / double(v.counts[2]));
}
inline std::optional<size_t> VoxelAt(const WorldVolume& v, const ON_3dPoint& p)
{
    const ON_3dVector d = p - v.origin;
    const ON_3dVector& a = v.axes[0];
    const ON_3dVector& b = v.axes[1];
    const ON_3dVector& c = v.axes[2];
    const double det = ON_DotProduct(a, ON_CrossProduct(b, c));
    if (det == 0)
        return std::nullopt;
    const double f[3] = {ON_DotProduct(d, ON_CrossProduct(b, c)) / det, ON_DotProduct(a, ON_CrossProduct(d, c)) / det,
                         ON_DotProduct(a, ON_CrossProduct(b, d)) / det};
    size_t index[3];
    for (int k = 0; k < 3; ++k) {
        const double at = std::floor(f[k] * double(v.counts[k]));
        if (!(at >= 0 && at < double(v.counts[k])))
            return std::nullopt;
        index[k] = size_t(at);
    }
    return (index[2] * v.counts[1] + index[1]) * v.counts[0] + index[0];
}

// A volume of the twin against the model's under a relation: empty when its
// corners, mapped back, are the model's and each voxel of the model holds
// the value of the twin's voxel where its centre goes (the same, or for a
// scale the value times the scale, a distance: one or the other for the
// whole volume); otherwise the difference in words. Values kept in single
// precision are the float nearest to what was computed: one unit in the
// last place of the largest value for the two roundings; a value may be a
// length, within the tolerance of positions.
inline std::string VolumeDiffers(const WorldVolume& b, const WorldVolume& w, const Inv::Relation& r, double size,
                                 const Bounds& bounds)
{
    const std::string name = "the volume " + w.path;
    const size_t bn = b.counts[0] * b.counts[1] * b.counts[2], wn = w.counts[0] * w.counts[1] * w.counts[2];
    if (bn != wn || b.components != w.components)
        return name + " has " + std::to_string(wn) + " voxels where the model's run left " + std::to_string(bn);
    const double tolerance = PositionTolerance(size, bounds, r);
    const auto corner = [](const WorldVolume& v, int c) {
        return v.origin + (c & 1 ? v.axes[0] : ON_3dVector(0, 0, 0)) + (c & 2 ? v.axes[1] : ON_3dVector(0, 0, 0)) +
               (c & 4 ? v.axes[2] : ON_3dVector(0, 0, 0));
    };
    for (int c = 0; c < 8; ++c) {
        const ON_3dPoint back = r.Unapply(corner(w, c));
        bool any = false;
        for (int other = 0; other < 8 && !any; ++other)
            any = corner(b, other).DistanceTo(back) <= tolerance;
        if (!any)
            return name + ": its corner " + PointText(corner(w, c)) + " maps back to " + PointText(back) +
                   ", no corner of the model's";
    }
    double largest = 0;
    for (double v : b.values)
        largest = std::max(largest, std::fabs(v));
    const double valueTolerance = tolerance + (b.single || w.single ? std::ldexp(largest, -23) : 0.0);
    // A voxel at the band's edge (above): the far value in one run and a
    // distance in the other, with a neighbour in the band in the run where
    // it is far and a far neighbour in the run where it is in the band.
    const auto far = [&](double v) { return std::fabs(std::fabs(v) - largest) <= valueTolerance; };
    const auto atEdge = [&](size_t x, size_t y, size_t z, bool modelFar) {
        bool bandBeside = false, farBeside = false;
        for (int k = 0; k < 6; ++k) {
            const int axis = k / 2, step = k % 2 ? 1 : -1;
            size_t at[3] = {x, y, z};
            if ((step < 0 && at[axis] == 0) || (step > 0 && at[axis] + 1 >= b.counts[axis]))
                continue;
            at[axis] = static_cast<size_t>(static_cast<long long>(at[axis]) + step);
            const bool modelBeside = far(b.values[(at[2] * b.counts[1] + at[1]) * b.counts[0] + at[0]]);
            const auto there = VoxelAt(w, r.Apply(VoxelCentre(b, at[0], at[1], at[2])));
            if (!there)
                continue;
            const bool twinBeside = far(w.values[*there]);
            bandBeside = bandBeside || (modelFar ? !modelBeside : !twinBeside);
            farBeside = farBeside || (modelFar ? twinBeside : modelBeside);
        }
        return bandBeside && farBeside;
    };
    std::string first;
    for (int power = 0; power <= (r.kind == Inv::Kind::Scale ? 1 : 0); ++power) {
        first.clear();
        size_t fringe = 0;
        for (size_t z = 0; z < b.counts[2] && first.empty(); ++z)
            for (size_t y = 0; y < b.counts[1] && first.empty(); ++y)
                for (size_t x = 0; x < b.counts[0] && first.empty(); ++x) {
                    const size_t index = (z * b.counts[1] + y) * b.counts[0] + x;
                    const auto there = VoxelAt(w, r.Apply(VoxelCentre(b, x, y, z)));
                    if (!there) {
                        first = name + ": the centre of the model's voxel " + std::to_string(index) +
                                " lies outside the twin's";
                        break;
                    }
                    ON_3dVector direction;
                    if (b.components == 3) {
                        direction = r.UnapplyToVector(ON_3dVector(w.values[*there * 3], w.values[*there * 3 + 1],
                                                                  w.values[*there * 3 + 2]));
                        if (direction.Length() > 0)
                            direction.Unitize();
                    }
                    for (size_t c = 0; c < b.components; ++c) {
                        const double value = b.components == 3 ? direction[int(c)]
                                                               : w.values[*there] / r.Factor(power);
                        const double expected = b.values[index * b.components + c];
                        if (!(std::fabs(value - expected) <= valueTolerance) &&
                            !(std::isnan(value) && std::isnan(expected)) &&
                            !(bounds.bandFringe && b.components == 1 && power == 0 && far(expected) != far(value) &&
                              atEdge(x, y, z, far(expected)) && ++fringe <= std::max<size_t>(1, bn / 1000))) {
                            std::ostringstream out;
                            out << std::setprecision(9) << name << ": voxel " << index << " of the model's run holds "
                                << expected << ", the twin's voxel at its place " << w.values[*there * w.components + c]
                                << " (tolerance " << valueTolerance << ")";
                            first = out.str();
                            break;
                        }
                    }
                }
        if (first.empty())
            break;
    }
    return first;
}

inline void CompareVolumes(const RunRecord& base, const RunRecord& twin, const TwinOf& t, double size,
                           const Bounds& bounds, std::vector<std::string>& differences)
{
    if (base.volumes.size() != twin.volumes.size()) {
        differences.push_back(std::to_string(twin.volumes.size()) + " volumes where the model's run left " +
                              std::to_string(base.volumes.size()));
        return;
    }
    for (size_t i = 0; i < base.volumes.size(); ++i) {
        std::string why = VolumeDiffers(base.volumes[i], twin.volumes[i], t.relation, size, bounds);
        // What an input file brought in is the file's, not the model's.
        if (!why.empty() && twin.openedInput &&
            VolumeDiffers(base.volumes[i], twin.volumes[i], Inv::Permute(0), size, bounds).empty())
            why.clear();
        if (!why.empty())
            differences.push_back(why);
    }
}

inline void CompareFaces(const RunRecord& base, const RunRecord& twin, const TwinOf& t, double size,
                         const Bounds& bounds, std::vector<std::string>& differences)
{
    const Inv::Relation& r = t.relation;
    if (base.faces.size() != twin.faces.size()) {
        differences.push_back(std::to_string(twin.faces.size()) + " B-rep faces where the model's run left " +
                              std::to_string(base.faces.size()));
        return;
    }
    const double tolerance = PositionTolerance(size, bounds, r);
    std::vector<bool> used(base.faces.size(), false);
    for (const WorldFace& face : twin.faces) {
        ON_BoundingBox back;
        if (face.box.IsValid())
            for (int corner = 0; corner < 8; ++corner)
                back.Set(r.Unapply(face.box.Corner(corner & 1, (corner >> 1) & 1, (corner >> 2) & 1)), TRUE);
        bool found = false;
        for (size_t i = 0; i < base.faces.size() && !found; ++i) {
            const WorldFace& other = base.faces[i];
            if (used[i] || other.loops != face.loops || other.box.IsValid() != back.IsValid())
                continue;
            const auto same = [&](const ON_BoundingBox& box) {
                return !box.IsValid() || (other.box.m_min.DistanceTo(box.m_min) <= tolerance &&
                                          other.box.m_max.DistanceTo(box.m_max) <= tolerance);
            };
            // What an input file brought in is the file's, not the model's.
            if (same(back) || (twin.openedInput && same(face.box)))
                found = used[i] = true;
        }
        if (!found)
            differences.push_back("the B-rep face " + face.path + " spanning " + PointText(face.box.m_min) + "-" +
                                  PointText(face.box.m_max) + " is none of the model's run");
    }
}

inline void ComparePlanes(const RunRecord& base, const RunRecord& twin, const TwinOf& t, double size,
                          const Bounds& bounds, std::vector<std::string>& differences)
{
    const Inv::Relation& r = t.relation;
    if (base.planes.size() != twin.planes.size()) {
        differences.push_back(std::to_string(twin.planes.size()) + " plane symbols where the model's run left " +
                              std::to_string(base.planes.size()));
        return;
    }
    const double tolerance = PositionTolerance(size, bounds, r);
    std::vector<bool> used(base.planes.size(), false);
    for (const WorldPlane& plane : twin.planes) {
        const bool fromFile = twin.openedInput;
        const ON_3dPoint origin = fromFile ? plane.origin : r.Unapply(plane.origin);
        const double factor = fromFile ? 1 : r.LengthFactor();
        bool found = false;
        for (size_t i = 0; i < base.planes.size() && !found; ++i) {
            const WorldPlane& other = base.planes[i];
            if (!used[i] && other.origin.DistanceTo(origin) <= tolerance &&
                std::fabs(other.width - plane.width / factor) <= tolerance &&
                std::fabs(other.height - plane.height / factor) <= tolerance)
                found = used[i] = true;
        }
        if (!found)
            differences.push_back("the plane symbol " + plane.path + " at " + PointText(plane.origin) +
                                  " is none of the model's run");
    }
}

// Whether the colour of `from` at (x, y) is found in `in` within `reach`
// pixels of (inX, y).
inline bool SameColour(const unsigned char* a, const unsigned char* b, int levels)
{
    for (int c = 0; c < 3; ++c)
        if (std::abs(int(a[c]) - int(b[c])) > levels)
            return false;
    return true;
}

inline bool ColourNear(const Picture& from, int x, int y, const Picture& in, int inX, int reach, int levels)
{
    const unsigned char* colour = &from.rgb[(size_t(y) * from.width + size_t(x)) * 3];
    for (int dy = -reach; dy <= reach; ++dy)
        for (int dx = -reach; dx <= reach; ++dx) {
            const int px = inX + dx, py = y + dy;
            if (px < 0 || py < 0 || px >= in.width || py >= in.height)
                continue;
            if (SameColour(colour, &in.rgb[(size_t(py) * in.width + size_t(px)) * 3], levels))
                return true;
        }
    return false;
}

// The twin's picture against the model's: the same pixels, mirrored left to
// right for a mirror. Where `reach` is above 0, a pixel may differ when
// each picture's colour there lies within `reach` pixels in the other's (a
// line or point rasterised by rules that are no mirror image of themselves
// lights a neighbouring pixel); colours within `levels` of each other in
// every channel are the same colour.
inline void ComparePictures(const Picture& base, const Picture& twin, const TwinOf& t,
                            std::vector<std::string>& differences, int reach = 0, int levels = 0)
{
    if (base.width != twin.width || base.height != twin.height) {
        differences.push_back("the picture is " + std::to_string(twin.width) + " x " + std::to_string(twin.height) +
                              " where the model's is " + std::to_string(base.width) + " x " +
                              std::to_string(base.height));
        return;
    }
    const bool mirrored = t.relation.kind == Inv::Kind::Mirror;
    size_t different = 0;
    int firstX = -1, firstY = -1;
    for (int y = 0; y < base.height; ++y)
        for (int x = 0; x < base.width; ++x) {
            const size_t i = (size_t(y) * base.width + size_t(x)) * 3;
            const size_t j = (size_t(y) * base.width + size_t(mirrored ? base.width - 1 - x : x)) * 3;
            const int twinX = mirrored ? base.width - 1 - x : x;
            if (!SameColour(&base.rgb[i], &twin.rgb[j], levels) &&
                !(reach > 0 && ColourNear(base, x, y, twin, twinX, reach, levels) &&
                  ColourNear(twin, twinX, y, base, x, reach, levels))) {
                if (different++ == 0) {
                    firstX = x;
                    firstY = y;
                }
            }
        }
    if (different > 0) {
        const size_t i = (size_t(firstY) * base.width + size_t(firstX)) * 3;
        const size_t j = (size_t(firstY) * base.width + size_t(mirrored ? base.width - 1 - firstX : firstX)) * 3;
        std::ostringstream out;
        out << "the picture of the fitted view differs in " << different << " of " << base.width * base.height
            << " pixels" << (mirrored ? " from the model's mirrored" : "")
            << (reach > 0 ? " (beyond " + std::to_string(reach) + " pixel of a colour of the other)" : "") << ", first at (" << firstX << ", " << firstY
            << "): (" << int(twin.rgb[j]) << ", " << int(twin.rgb[j + 1]) << ", " << int(twin.rgb[j + 2])
            << ") where the model's is (" << int(base.rgb[i]) << ", " << int(base.rgb[i + 1]) << ", "
            << int(base.rgb[i + 2]) << ")";
        differences.push_back(out.str());
    }
}

} // namespace SweepTest
