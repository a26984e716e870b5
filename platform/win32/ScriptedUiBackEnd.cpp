/*
 * Answers interface requests from scripted queues and keeps records of what was shown and
 * answered. A script fills the queues, the program's calls then use them up from the front, and
 * the getters hand back copies of the records. Message boxes, dialogs, choosers and menus append
 * their record as the last step, so one that throws for a script fault leaves no record. A
 * progress display gets its record on opening, and its Progress object goes on filling it in.
 * Queues, records and stop flags share one recursive lock, which stays held while a dialog's
 * handlers run.
 */
#include "platform/win32/ScriptedUiBackEnd.h"

#include "platform/mfc/CString.h"
#include "platform/win32/MessageBox.h"

#include <algorithm>
#include <stdexcept>

namespace {

// Does one list action of a queued answer on the request (see the header).
void ApplyListAction(UiDialogRequest& request, const ScriptedUiBackEnd::ListAction& action)
{
    auto field = std::find_if(request.fields.begin(), request.fields.end(),
                              [&](const UiDialogField& f) { return f.id == action.fieldId; });
    if (field == request.fields.end() || !field->list)
        throw std::logic_error("ScriptedUiBackEnd: the dialog has no list field " + std::to_string(action.fieldId));
    UiDialogList& list = *field->list;
    // A click changes nothing in the list by itself; any new order of the rows is up to
    // onColumnClick. Later actions of the same answer then name rows by the positions the handler
    // left.
    if (action.clickColumn) {
        if (!list.sortable || action.column < 0 || static_cast<size_t>(action.column) >= list.columns.size())
            throw std::logic_error("ScriptedUiBackEnd: column " + std::to_string(action.column) +
                                   " of list field " + std::to_string(action.fieldId) + " cannot be clicked");
        if (request.onColumnClick)
            request.onColumnClick(request, action.fieldId, action.column);
        return;
    }
    // Sorted and without duplicates, {3, 1, 3} becomes {1, 3}, and {2, 2} counts as one row in a
    // single-selection list. The checks come before the assignment, so a refused action leaves the
    // selection as it was. No rows at all clears the selection.
    std::vector<size_t> rows = action.rows;
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    if ((!list.multiSelect && rows.size() > 1) ||
        std::any_of(rows.begin(), rows.end(), [&](size_t r) { return r >= list.rows.size(); }))
        throw std::logic_error("ScriptedUiBackEnd: rows that list field " + std::to_string(action.fieldId) +
                               " cannot select");
    // Compared before the move empties `rows`. Selecting what is already selected calls no
    // handler; the comparison goes by order too, so it relies on list.selected being ascending.
    const bool changed = list.selected != rows;
    list.selected = std::move(rows);
    if (changed && request.onChange)
        request.onChange(request, action.fieldId);
}

} // namespace

// The display handed to the program: it writes what it is told into its own entry of the owner's
// m_progress. It refers to the owner without owning it, so the back end must outlive it. The entry
// stays after the display is destroyed, marked closed.
class ScriptedUiBackEnd::Progress : public UiProgressDisplay {
public:
    Progress(ScriptedUiBackEnd& owner, size_t index) : m_owner(owner), m_index(index) {}
    ~Progress() override
    {
        std::lock_guard lock(m_owner.m_mutex);
        m_owner.m_progress[m_index].closed = true;
    }
    void Update(const std::wstring& status, double percent, double) override
    {
        std::lock_guard lock(m_owner.m_mutex);
        m_owner.m_progress[m_index].statuses.push_back(status);
        m_owner.m_progress[m_index].percents.push_back(percent);
    }
    // The display's own state comes first: without a Stop button, or once it is disabled, neither
    // kind of scripted stop is reported. The update count is this display's own. With
    // m_stopAtUpdate 3 the answer is false after two updates and true from the third on.
    bool IsStopRequested() const override
    {
        std::lock_guard lock(m_owner.m_mutex);
        const ProgressRecord& record = m_owner.m_progress[m_index];
        if (!record.hasStopButton || record.stopDisabled)
            return false;
        return m_owner.m_stopRequested ||
               (m_owner.m_stopAtUpdate > 0 && record.statuses.size() >= m_owner.m_stopAtUpdate);
    }
    void DisableStop() override
    {
        std::lock_guard lock(m_owner.m_mutex);
        m_owner.m_progress[m_index].stopDisabled = true;
    }

private:
    ScriptedUiBackEnd& m_owner;
    // An index rather than a pointer, because opening another display may make the vector move its
    // records.
    size_t m_index;
};

void ScriptedUiBackEnd::QueueMessageBoxAnswer(int answer)
{
    std::lock_guard lock(m_mutex);
    m_boxAnswers.push_back(answer);
}

void ScriptedUiBackEnd::QueueDialogAnswer(INT_PTR answer, std::map<int, std::wstring> values,
                                          std::vector<ListAction> listActions)
{
    std::lock_guard lock(m_mutex);
    m_dialogAnswers.push_back(DialogAnswer{answer, std::move(values), std::move(listActions)});
}

void ScriptedUiBackEnd::QueueFolderAnswer(INT_PTR answer, std::wstring folder)
{
    std::lock_guard lock(m_mutex);
    m_folderAnswers.push_back(PathAnswer{answer, std::move(folder)});
}

void ScriptedUiBackEnd::QueueFileAnswer(INT_PTR answer, std::wstring path)
{
    std::lock_guard lock(m_mutex);
    m_fileAnswers.push_back(FileAnswer{answer, {std::move(path)}});
}

void ScriptedUiBackEnd::QueueFileAnswers(std::vector<std::wstring> paths)
{
    // ChooseFile takes the first path of an IDOK answer without looking whether there is one, so
    // an empty list is refused here.
    if (paths.empty())
        throw std::logic_error("ScriptedUiBackEnd: a file answer names at least one file");
    std::lock_guard lock(m_mutex);
    m_fileAnswers.push_back(FileAnswer{IDOK, std::move(paths)});
}

void ScriptedUiBackEnd::QueueMenuAnswer(std::vector<std::wstring> textPath)
{
    std::lock_guard lock(m_mutex);
    m_menuAnswers.push_back(std::move(textPath));
}

void ScriptedUiBackEnd::RequestStop()
{
    std::lock_guard lock(m_mutex);
    m_stopRequested = true;
}

void ScriptedUiBackEnd::RequestStopAtUpdate(size_t updates)
{
    std::lock_guard lock(m_mutex);
    // Zero sets the general flag because m_stopAtUpdate uses 0 for no chosen update. A later call
    // with another number replaces the earlier number but does not take back a stop already
    // requested.
    if (updates == 0)
        m_stopRequested = true;
    else
        m_stopAtUpdate = updates;
}

std::vector<ScriptedUiBackEnd::MessageRecord> ScriptedUiBackEnd::GetMessages() const
{
    std::lock_guard lock(m_mutex);
    return m_messages;
}

std::vector<std::wstring> ScriptedUiBackEnd::GetMessageTexts() const
{
    std::lock_guard lock(m_mutex);
    std::vector<std::wstring> texts;
    for (const MessageRecord& record : m_messages)
        texts.push_back(record.text);
    return texts;
}

std::vector<ScriptedUiBackEnd::DialogRecord> ScriptedUiBackEnd::GetDialogs() const
{
    std::lock_guard lock(m_mutex);
    return m_dialogs;
}

std::vector<ScriptedUiBackEnd::ProgressRecord> ScriptedUiBackEnd::GetProgressDisplays() const
{
    std::lock_guard lock(m_mutex);
    return m_progress;
}

std::vector<ScriptedUiBackEnd::FolderRecord> ScriptedUiBackEnd::GetFolderDialogs() const
{
    std::lock_guard lock(m_mutex);
    return m_folders;
}

std::vector<ScriptedUiBackEnd::FileRecord> ScriptedUiBackEnd::GetFileDialogs() const
{
    std::lock_guard lock(m_mutex);
    return m_files;
}

std::vector<ScriptedUiBackEnd::MenuRecord> ScriptedUiBackEnd::GetMenus() const
{
    std::lock_guard lock(m_mutex);
    return m_menus;
}

int ScriptedUiBackEnd::MessageBox(const std::wstring& text, const std::wstring& caption, UINT type)
{
    std::lock_guard lock(m_mutex);
    // A queued answer replaces the default as it stands; it is not checked against the buttons
    // that `type` asks for.
    int answer = MessageBoxDefaultAnswer(type);
    if (!m_boxAnswers.empty()) {
        answer = m_boxAnswers.front();
        m_boxAnswers.pop_front();
    }
    m_messages.push_back(MessageRecord{text, caption, type, answer});
    return answer;
}

INT_PTR ScriptedUiBackEnd::RunModalDialog(UiDialogRequest& request)
{
    std::lock_guard lock(m_mutex);
    // Copied before actions and values touch the request, so the record can hold the dialog both
    // as shown and as answered.
    const UiDialogRequest shown = request;
    INT_PTR answer = request.attempt > 0 ? IDCANCEL : IDOK;
    if (!m_dialogAnswers.empty()) {
        // Taken off the queue before any handler runs: a dialog opened by a handler takes the next
        // answer, not this one again.
        DialogAnswer queued = std::move(m_dialogAnswers.front());
        m_dialogAnswers.pop_front();
        answer = queued.answer;
        for (const ListAction& action : queued.listActions)
            ApplyListAction(request, action);
        // All values are checked before the first is stored, and for Cancel too, so a wrong one
        // throws before any value is filled in. List actions have run by then, and their handlers
        // may have changed the fields.
        for (const auto& [id, value] : queued.values) {
            auto field = std::find_if(request.fields.begin(), request.fields.end(),
                                      [id](const UiDialogField& f) { return f.id == id; });
            if (field == request.fields.end())
                throw std::logic_error("ScriptedUiBackEnd: the dialog \"" + CString(request.title).ToUtf8() +
                                       "\" has no field " + std::to_string(id));
            // An empty value passes even where the field has choices; a field without choices
            // takes any text.
            if (!field->choices.empty() && !value.empty() &&
                std::find(field->choices.begin(), field->choices.end(), value) == field->choices.end())
                throw std::logic_error("ScriptedUiBackEnd: \"" + CString(value).ToUtf8() +
                                       "\" is not a choice of field " + std::to_string(id));
        }
        // OK and any other push button of the dialog take the values.
        if (answer != IDCANCEL && answer != -1)
            for (const auto& [id, value] : queued.values) {
                // Looked up again for each value, since the handler of an earlier one gets the
                // whole request and may have changed its fields.
                UiDialogField& field = *std::find_if(request.fields.begin(), request.fields.end(),
                                                     [id](const UiDialogField& f) { return f.id == id; });
                const bool changed = field.value != value;
                // Stored before onChange so that the handler sees the new text. Values go in by
                // ascending id: with values for 5 and 7, the handler for 5 still sees the old text
                // of 7.
                field.value = value;
                if (changed && request.onChange)
                    request.onChange(request, id);
            }
    }
    // Appended after the handlers ran, so a dialog opened by one of them stands before this one.
    m_dialogs.push_back(DialogRecord{shown, answer, request});
    return answer;
}

INT_PTR ScriptedUiBackEnd::BrowseForFolder(UiFolderRequest& request)
{
    std::lock_guard lock(m_mutex);
    const UiFolderRequest shown = request;
    INT_PTR answer = IDCANCEL;
    if (!m_folderAnswers.empty()) {
        answer = m_folderAnswers.front().answer;
        // Any answer but IDOK leaves request.folder as the caller set it.
        if (answer == IDOK)
            request.folder = m_folderAnswers.front().path;
        m_folderAnswers.pop_front();
    }
    m_folders.push_back(FolderRecord{shown, answer});
    return answer;
}

INT_PTR ScriptedUiBackEnd::ChooseFile(UiFileRequest& request)
{
    std::lock_guard lock(m_mutex);
    const UiFileRequest shown = request;
    INT_PTR answer = IDCANCEL;
    if (!m_fileAnswers.empty()) {
        FileAnswer queued = std::move(m_fileAnswers.front());
        m_fileAnswers.pop_front();
        answer = queued.answer;
        if (answer == IDOK) {
            if (queued.paths.size() > 1 && !request.multipleSelection)
                throw std::logic_error("ScriptedUiBackEnd: several files answer a dialog that takes one");
            request.fileName = queued.paths.front();
            // With three paths the first goes to fileName and the other two here; with one path
            // this empties what the list held before.
            request.moreFileNames.assign(queued.paths.begin() + 1, queued.paths.end());
        }
    }
    m_files.push_back(FileRecord{shown, answer});
    return answer;
}

UINT ScriptedUiBackEnd::TrackPopupMenu(const std::vector<UiMenuItem>& items)
{
    std::lock_guard lock(m_mutex);
    UINT answer = 0;
    if (!m_menuAnswers.empty()) {
        const std::vector<std::wstring> path = std::move(m_menuAnswers.front());
        m_menuAnswers.pop_front();
        if (!path.empty()) {
            const std::vector<UiMenuItem>* level = &items;
            for (size_t i = 0; i < path.size(); ++i) {
                auto item = std::find_if(level->begin(), level->end(),
                                         [&](const UiMenuItem& m) { return m.text == path[i]; });
                const bool last = i + 1 == path.size();
                // One comparison refuses both mismatches: a popup at the end of the path and a
                // command before its end. For {"File", "Open"}, "File" must be a popup and "Open"
                // an enabled command. Whether a popup on the way is enabled is not looked at.
                if (item == level->end() || item->popup == last || (last && !item->enabled))
                    throw std::logic_error("ScriptedUiBackEnd: the menu has no enabled command \"" +
                                           CString(path.back()).ToUtf8() + "\"");
                if (last)
                    answer = item->id;
                else
                    level = &item->subItems;
            }
        }
    }
    m_menus.push_back(MenuRecord{items, answer});
    return answer;
}

std::unique_ptr<UiProgressDisplay> ScriptedUiBackEnd::OpenProgress(const std::wstring& title, bool hasStopButton)
{
    std::lock_guard lock(m_mutex);
    ProgressRecord record;
    record.title = title;
    record.hasStopButton = hasStopButton;
    m_progress.push_back(std::move(record));
    // The index is taken under the same lock as the push_back, so it is this display's record;
    // records are never removed, so it stays valid.
    return std::make_unique<Progress>(*this, m_progress.size() - 1);
}
