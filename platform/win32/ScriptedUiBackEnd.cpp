#include "platform/win32/ScriptedUiBackEnd.h"

#include "platform/mfc/CString.h"
#include "platform/win32/MessageBox.h"

#include <algorithm>
#include <stdexcept>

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
    size_t m_index;
};

void ScriptedUiBackEnd::QueueMessageBoxAnswer(int answer)
{
    std::lock_guard lock(m_mutex);
    m_boxAnswers.push_back(answer);
}

void ScriptedUiBackEnd::QueueDialogAnswer(INT_PTR answer, std::map<int, std::wstring> values)
{
    std::lock_guard lock(m_mutex);
    m_dialogAnswers.push_back(DialogAnswer{answer, std::move(values)});
}

void ScriptedUiBackEnd::RequestStop()
{
    std::lock_guard lock(m_mutex);
    m_stopRequested = true;
}

void ScriptedUiBackEnd::RequestStopAtUpdate(size_t updates)
{
    std::lock_guard lock(m_mutex);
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

int ScriptedUiBackEnd::MessageBox(const std::wstring& text, const std::wstring& caption, UINT type)
{
    std::lock_guard lock(m_mutex);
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
    const UiDialogRequest shown = request;
    INT_PTR answer = request.attempt > 0 ? IDCANCEL : IDOK;
    if (!m_dialogAnswers.empty()) {
        DialogAnswer queued = std::move(m_dialogAnswers.front());
        m_dialogAnswers.pop_front();
        answer = queued.answer;
        for (const auto& [id, value] : queued.values) {
            auto field = std::find_if(request.fields.begin(), request.fields.end(),
                                      [id](const UiDialogField& f) { return f.id == id; });
            if (field == request.fields.end())
                throw std::logic_error("ScriptedUiBackEnd: the dialog \"" + CString(request.title).ToUtf8() +
                                       "\" has no field " + std::to_string(id));
            if (!field->choices.empty() && !value.empty() &&
                std::find(field->choices.begin(), field->choices.end(), value) == field->choices.end())
                throw std::logic_error("ScriptedUiBackEnd: \"" + CString(value).ToUtf8() +
                                       "\" is not a choice of field " + std::to_string(id));
        }
        if (answer == IDOK)
            for (const auto& [id, value] : queued.values) {
                UiDialogField& field = *std::find_if(request.fields.begin(), request.fields.end(),
                                                     [id](const UiDialogField& f) { return f.id == id; });
                const bool changed = field.value != value;
                field.value = value;
                if (changed && request.onChange)
                    request.onChange(request, id);
            }
    }
    m_dialogs.push_back(DialogRecord{shown, answer});
    return answer;
}

std::unique_ptr<UiProgressDisplay> ScriptedUiBackEnd::OpenProgress(const std::wstring& title, bool hasStopButton)
{
    std::lock_guard lock(m_mutex);
    ProgressRecord record;
    record.title = title;
    record.hasStopButton = hasStopButton;
    m_progress.push_back(std::move(record));
    return std::make_unique<Progress>(*this, m_progress.size() - 1);
}
