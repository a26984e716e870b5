/*
 * Keeps the process's current back end in one slot behind a mutex, fills it with a terminal back
 * end on demand, and holds the base class's fallback answers.
 */
#include "platform/win32/UiBackEnd.h"

#include "platform/win32/MessageBox.h"
#include "platform/win32/TerminalUiBackEnd.h"

#include <mutex>

namespace {

struct CurrentBackEnd {
    std::mutex mutex;
    std::shared_ptr<UiBackEnd> backEnd;
};

CurrentBackEnd& Current()
{
    static CurrentBackEnd current;
    return current;
}

} // namespace

INT_PTR UiBackEnd::BrowseForFolder(UiFolderRequest&) { return IDCANCEL; }

INT_PTR UiBackEnd::ChooseFile(UiFileRequest&) { return IDCANCEL; }

UINT UiBackEnd::TrackPopupMenu(const std::vector<UiMenuItem>&) { return 0; }

bool UiBackEnd::IsInteractive() const { return true; }

std::shared_ptr<UiBackEnd> GetUiBackEnd()
{
    CurrentBackEnd& current = Current();
    std::lock_guard lock(current.mutex);
    // Also true after SetUiBackEnd(nullptr) emptied the slot; a new terminal back end is then
    // made.
    if (!current.backEnd)
        current.backEnd = std::make_shared<TerminalUiBackEnd>();
    return current.backEnd;
}

std::shared_ptr<UiBackEnd> SetUiBackEnd(std::shared_ptr<UiBackEnd> backEnd)
{
    CurrentBackEnd& current = Current();
    std::lock_guard lock(current.mutex);
    // Null if the slot was empty; setting that null again later brings the terminal back.
    std::shared_ptr<UiBackEnd> previous = std::move(current.backEnd);
    current.backEnd = std::move(backEnd);
    return previous;
}
