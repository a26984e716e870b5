/*
 * Runs a command's overridable work inside one exception barrier and reports what it catches in a
 * message box. DoCommand calls the OnCommand override, and the handlers pick the text by exception
 * type. Their order matters: the derived types stand before std::exception, which would otherwise
 * catch them first.
 */
#include "core/framework/VycCommand.h"

#include "core/framework/FrameworkStrings.h"
#include "core/base/StringUtil.h"
#include "core/base/UserText.h"
#include "core/render/VyvGLException.h"
#include "core/render/VyvGLSLException.h"
#include "platform/mfc/CException.h"
#include "platform/gl/GLContext.h"
#include "platform/win32/MessageBox.h"

#include <GL/gl.h>

#include <new>
#include <string>

namespace Vy {

namespace {

// An OpenGL failure can leave a context current on this thread; the message
// box must not run its loop with it.
void ReleaseCurrentGLContext()
{
    // glFinish needs a current context, so it is skipped when there is none.
    if (GLContext::IsAnyCurrent())
        glFinish();
    GLContext::ReleaseCurrent();
}

void ShowNarrowText(const char* text)
{
    AfxMessageBox(UserText(text).c_str(), MB_OK, 0);
}

void ShowErrorMessage(const CException& e)
{
    // The buffer is zero-filled and one element longer than the length passed on, so the text ends
    // in a null character even if the query writes nothing.
    wchar_t message[256] = {};
    e.GetErrorMessage(message, 255, nullptr);
    AfxMessageBox(message, MB_OK, 0);
}

} // namespace

VycCommand::VycCommand() = default;

VycCommand::~VycCommand() = default;

void VycCommand::DoCommand()
{
    try
    {
        OnCommand();
    }
    catch (VyvGLSLException& e)
    {
        ReleaseCurrentGLContext();
        ShowNarrowText(e.what());
    }
    catch (VyvGLException& e)
    {
        ReleaseCurrentGLContext();
        ShowNarrowText(e.what());
    }
    catch (CException& e)
    {
        ShowErrorMessage(e);
    }
    catch (std::bad_alloc&)
    {
        AfxMessageBox(kOutOfMemoryText, MB_OK, 0);
    }
    catch (std::exception& e)
    {
        ShowNarrowText(e.what());
    }
    catch (CException* e)
    {
        if (e)
        {
            ShowErrorMessage(*e);
            // An MFC exception thrown by pointer belongs to the handler that ends it, so it is
            // deleted after its text has been shown.
            e->Delete();
        }
        else
        {
            AfxMessageBox(L"", MB_OK, 0);
        }
    }
    catch (...)
    {
        AfxMessageBox(kUnknownErrorText, MB_OK, 0);
    }
}

void VycCommand::DoUpdateCommand(CCmdUI* item) { OnUpdateCommand(item); }

void VycCommand::OnCommand() {}

void VycCommand::OnUpdateCommand(CCmdUI*) {}

} // namespace Vy
