// VycCommand: the base of every command, the unit of work a menu item,
// toolbar button or the start-up job asks for.
//
// The caller builds the command (usually on the stack, with the view it works
// on), calls DoCommand to run it or DoUpdateCommand to set the state of its
// item, and destroys it. DoCommand runs OnCommand and lets no exception out:
// each is shown in a message box (one OK button) and the command ends
// normally:
//   VyvGLSLException, VyvGLException: the calling thread first finishes and
//     releases its current OpenGL context, then the exception's text;
//   CException (platform exceptions, caught before other std::exception
//     since they are std::exceptions here): the text of its error-message
//     query (at most 255 characters; empty for CUserException);
//   other std::exception: its text;
//   a pointer to a CException: as above, then the exception deletes itself;
//   anything else: "Unknown error occurred.".
// Narrow texts are read as the system code page (UTF-8). Not copyable;
// user-interface thread only.
#pragma once

#include <boost/noncopyable.hpp>

class CCmdUI;

namespace Vy {

class VycCommand : private boost::noncopyable
{
public:
    VycCommand();
    virtual ~VycCommand();

    virtual void DoCommand();
    // Calls OnUpdateCommand.
    virtual void DoUpdateCommand(CCmdUI* item);

protected:
    // The command's work; the base does nothing.
    virtual void OnCommand();
    // Sets the item's enabled state and check mark; the base does nothing.
    virtual void OnUpdateCommand(CCmdUI* item);
};

} // namespace Vy
