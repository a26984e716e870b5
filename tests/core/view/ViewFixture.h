// Shared set-up of the view tests: a view window of a given client size whose
// model the test gives, which records camera changes and paints, and a clock
// the test moves by hand.
#pragma once

#include "core/view/VycTool.h"
#include "core/geometry/Box3D.h"
#include "core/model/VymBody.h"
#include "core/model/VymMesh.h"
#include "core/model/VymModel.h"
#include "core/view/VyvView.h"
#include "core/view/VyvViewCamera.h"
#include "core/view/VyvViewClock.h"
#include "core/view/VyvWidget.h"
#include "core/view/VyvWidgetHolder.h"
#include "mesh/VyaMesh.h"
#include "tests/core/render/ScreenPixels.h"
#include "platform/image/CImage.h"
#include "platform/opennurbs/ON_BoundingBox.h"
#include "platform/win32/WinUser.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace VyTest {

inline bool SameXformForTest(const ON_Xform& a, const ON_Xform& b) { return Vy::SameXform(a, b); }

// The view clock, moved by hand while the object lives.
class ManualClock {
public:
    ManualClock()
    {
        Vy::SetViewClock([this] { return Tick(); });
    }
    ~ManualClock() { Vy::SetViewClock(nullptr); }
    ManualClock(const ManualClock&) = delete;
    ManualClock& operator=(const ManualClock&) = delete;

    DWORD now = 1000;
    // Added to now after every reading (an animation then runs in steps).
    DWORD stepPerRead = 0;
    int reads = 0;

private:
    DWORD Tick()
    {
        ++reads;
        const DWORD value = now;
        now += stepPerRead;
        return value;
    }
};

struct CameraChange {
    bool camera;
    bool scale;
    bool angle;
};

class TestView : public Vy::VyvView {
public:
    TestView()
    {
        m_widgetHolder.reset(OnCreateWidgetHolder());
        m_widgetHolder->SetView(this);
    }

    bool Open(int width, int height) { return Create(nullptr, L"view", WS_CHILD, RECT{0, 0, width, height}, nullptr, 0); }

    boost::intrusive_ptr<Vy::VymModel> model;
    std::vector<CameraChange> changes;
    int paints = 0;

    boost::intrusive_ptr<Vy::VymModel> OnGetModel() const override { return model; }
    void OnCameraChanged(const ON_Xform* camera, const double* scale, const double* angle) override
    {
        changes.push_back({camera != nullptr, scale != nullptr, angle != nullptr});
    }
    void OnDraw(CDC*) override { ++paints; }

    void SetLockCount(int count) { m_nLockCount = count; }
    void SetScreenZ(double z) { m_dScreenZ = z; }
    bool ProjectionParams(double& l, double& r, double& b, double& t, double& n, double& f) const
    {
        CRect viewport;
        GetClientRect(&viewport);
        return OnCalcProjectionParams(GetModelViewMatrix(), l, r, b, t, n, f, viewport);
    }

    // Where a model point appears in client pixels (x right, y down), through
    // the camera and projection a draw would use.
    ON_2dPoint Project(const ON_3dPoint& p) const
    {
        ON_Xform modelView, projection;
        double n = 0, f = 0;
        EXPECT_TRUE(GetProjector(modelView, projection, n, f));
        const ON_4dPoint c = (projection * modelView) * ON_4dPoint(p.x, p.y, p.z, 1.0);
        CRect client;
        GetClientRect(&client);
        return ON_2dPoint((c.x / c.w + 1.0) * 0.5 * client.Width(), (1.0 - c.y / c.w) * 0.5 * client.Height());
    }
    // The normalised device position of a model point.
    ON_3dPoint Device(const ON_3dPoint& p) const
    {
        ON_Xform modelView, projection;
        double n = 0, f = 0;
        EXPECT_TRUE(GetProjector(modelView, projection, n, f));
        const ON_4dPoint c = (projection * modelView) * ON_4dPoint(p.x, p.y, p.z, 1.0);
        return ON_3dPoint(c.x / c.w, c.y / c.w, c.z / c.w);
    }
};

// A test view that draws its model through its drawer when painted.
class DrawingView : public TestView {
public:
    void OnDraw(CDC* dc) override
    {
        ++paints;
        VyvView::OnDraw(dc);
    }
};

// A model holding one box-shaped mesh in its work body.
inline boost::intrusive_ptr<Vy::VymModel> BoxModel(const ON_3dPoint& min, const ON_3dPoint& max)
{
    boost::intrusive_ptr<Vy::VymModel> model = Vy::VymModel::CreateModel();
    boost::intrusive_ptr<Vy::VymMesh> shape = model->Create<Vy::VymMesh>();
    boost::intrusive_ptr<Vy::VyaMesh> primitive(new Vy::VyaMesh);
    primitive->SetDataAsBox(ON_BoundingBox(min, max));
    shape->SetPrimitive(primitive);
    model->GetWorkBody()->AddShape(shape);
    return model;
}

// The pixels of a view's picture (32-bit, upright) as a frame read back.
inline ScreenPixels PixelsOf(const CImage& image)
{
    ScreenPixels pixels;
    pixels.width = image.GetWidth();
    pixels.height = image.GetHeight();
    pixels.rgba.resize(static_cast<std::size_t>(pixels.width * pixels.height * 4));
    for (int y = 0; y < pixels.height; ++y)
        for (int x = 0; x < pixels.width; ++x) {
            const auto* p = static_cast<const unsigned char*>(image.GetPixelAddress(x, y));
            unsigned char* q = &pixels.rgba[static_cast<std::size_t>(((pixels.height - 1 - y) * pixels.width + x) * 4)];
            q[0] = p[2];
            q[1] = p[1];
            q[2] = p[0];
            q[3] = 255;
        }
    return pixels;
}

inline void SetKeys(std::initializer_list<int> down)
{
    BYTE keys[256] = {};
    for (int key : down)
        keys[key] = 0x80;
    SetKeyboardState(keys);
}

// A widget that records the messages it gets and answers as told.
class RecordingWidget : public Vy::VyvWidget {
public:
    explicit RecordingWidget(const CRect& rect = CRect(0, 0, 10, 10), bool handles = true)
        : VyvWidget(rect), handles(handles)
    {
    }
    ~RecordingWidget() override = default;

    bool handles;
    std::vector<std::string>* log = nullptr;
    std::string name = "w";
    int draws = 0;
    std::vector<std::string> calls;

    bool Note(const std::string& what)
    {
        calls.push_back(what);
        if (log)
            log->push_back(name + ":" + what);
        return handles;
    }
    bool OnLButtonDown(UINT, CPoint) override { return Note("ldown"); }
    bool OnLButtonUp(UINT, CPoint) override { return Note("lup"); }
    bool OnRButtonDown(UINT, CPoint) override { return Note("rdown"); }
    bool OnRButtonUp(UINT, CPoint) override { return Note("rup"); }
    bool OnMouseMove(UINT, CPoint) override { return Note("move"); }
    bool OnKeyDown(UINT, UINT, UINT) override { return Note("key"); }
    void OnDraw(Vy::VyvRenderingContext*) override
    {
        ++draws;
        if (log)
            log->push_back(name + ":draw");
    }
};

// A tool that records what reaches it.
class RecordingTool : public Vy::VycTool {
public:
    std::vector<std::string> calls;
    bool handles = false;
    bool OnRButtonDown(UINT, CPoint) override { return Note("rdown"); }
    bool OnRButtonUp(UINT, CPoint) override { return Note("rup"); }
    bool OnMouseMove(UINT, CPoint) override { return Note("move"); }
    bool OnLButtonUp(UINT, CPoint) override { return Note("lup"); }

private:
    bool Note(const std::string& what)
    {
        calls.push_back(what);
        return handles;
    }
};

} // namespace VyTest
