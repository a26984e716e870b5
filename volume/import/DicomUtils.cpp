/*
 * Works out where the external converters are and whether a view's graphics driver can show volume
 * renderings. The two default paths are text joined from the running module's folder, while medcon
 * is searched for by name. The driver test borrows the view's window context for one begin/end
 * pair and builds a message whose emptiness is also the result.
 */
#include "volume/import/DicomUtils.h"

#include "core/base/StringUtil.h"
#include "core/base/SystemUtil.h"
#include "core/render/GLDriverInfo.h"
#include "core/render/VyvRenderingContext.h"
#include "core/view/VyvView.h"
#include "platform/mfc/CDC.h"
#include "platform/win32/Process.h"
#include "volume/import/DicomStrings.h"
#include "volume/import/SdxWrapper.h"

#include <boost/shared_ptr.hpp>

namespace VyDicom::DicomUtils {

namespace {

std::wstring ModuleFolder()
{
    std::wstring folder, name;
    Vy::GetModulePath(folder, name);
    return folder;
}

} // namespace

std::wstring FindMedconPathFromRegistry() { return FindProgramOnPath(L"medcon"); }

// The name is appended without a separator, so the folder that GetModulePath fills in has to end
// with one.
std::wstring GetDefaultRawConverterPath() { return ModuleFolder() + L"SliceDump"; }

std::wstring GetDefaultMeshConverterPath() { return ModuleFolder() + L"SLICEHULL"; }

bool IsSupportedGLVersionForVolumeRendering(Vy::VyvView* view, std::wstring* message)
{
    const std::string warning = ConvertToMultiByte(Vy::LoadResourceString(IDS_OPENGL21_WARNING)) + "\n";
    // A view whose context cannot be made current cannot show anything.
    std::wstring text = ConvertToUnicode(warning);
    Vy::VyvRenderingContext* context = view ? view->GetWindowRenderingContext() : nullptr;
    const boost::shared_ptr<CDC> dc = view ? Vy::GetAutoReleaseDC(view) : nullptr;
    // The driver is asked only between BeginDraw and EndDraw, while the context is current. Until
    // then text holds the bare warning, so each path that skips this block returns false.
    if (context && dc && context->BeginDraw(dc.get(), true)) {
        text = Vy::VyvRenderingContext::IsAvailableGLVersion() ? std::wstring()
                                                               : ConvertToUnicode(warning + Vy::DescribeGLDriver());
        context->EndDraw(dc.get(), false);
    }
    if (message)
        *message = text;
    return text.empty();
}

} // namespace VyDicom::DicomUtils
