// The user of the command sweep: the scripted back end (which records every
// box, dialog and progress display) answering every question of a run the
// same way, one of the answers of the sweep's table:
//   defaults  OK with every field as the dialog proposes it;
//   0, -1, 2147483647, nan
//             OK with that text in every field that holds a number (text,
//             choice and list fields keep theirs);
//   Cancel    Cancel in every dialog, file and folder dialog, and the
//             Cancel or No of a question box.
// A dialog that refuses the values it was given asks again; the user then
// cancels. A file dialog that saves gets a new file name in the run's
// folder (with the dialog's default extension); one that opens gets the
// file of the run's input table for the extensions it offers, or Cancel.
// A folder browser gets the run's folder. Popup menus choose nothing.
// Long work is stopped as a user stops it: a progress display with a Stop
// button that has been open for `patience` reports a stop request from then
// on (the work must then end soon).
#pragma once

#include "platform/win32/MessageBox.h"
#include "platform/win32/ScriptedUiBackEnd.h"

#include <atomic>
#include <chrono>
#include <cwchar>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace SweepTest {

enum class Answer { Defaults, Zero, Negative, Huge, NaN, Cancel };

inline const char* AnswerName(Answer answer)
{
    switch (answer) {
    case Answer::Defaults:
        return "defaults";
    case Answer::Zero:
        return "0";
    case Answer::Negative:
        return "-1";
    case Answer::Huge:
        return "2147483647";
    case Answer::NaN:
        return "nan";
    case Answer::Cancel:
        return "Cancel";
    }
    return "?";
}

// Whether a field's text is a number as a user would type one.
inline bool IsNumberText(const std::wstring& text)
{
    if (text.empty())
        return false;
    wchar_t* end = nullptr;
    (void)std::wcstod(text.c_str(), &end);
    return end && *end == L'\0' && end != text.c_str();
}

class SweepUi : public ScriptedUiBackEnd
{
public:
    // Finds an input file for a file dialog that opens: the patterns it
    // offers ("*.stl;*.STL" …) -> a path, or empty for none.
    using InputFinder = std::function<std::wstring(const std::vector<std::pair<std::wstring, std::wstring>>&)>;

    SweepUi(std::filesystem::path folder, InputFinder inputs, std::chrono::milliseconds patience)
        : m_folder(std::move(folder))
        , m_inputs(std::move(inputs))
        , m_patience(patience)
    {}

    // A run starts: every question is answered with `answer` from now on.
    void Begin(Answer answer)
    {
        const std::lock_guard lock(m_sweepMutex);
        m_answer = answer;
        m_asked = m_numberField = m_declined = false;
    }

    // Whether the run asked anything (a dialog, a file, a folder or a
    // question box), and whether any dialog field held a number.
    bool AskedAnything() const
    {
        const std::lock_guard lock(m_sweepMutex);
        return m_asked;
    }
    bool SawNumberField() const
    {
        const std::lock_guard lock(m_sweepMutex);
        return m_numberField;
    }
    // Whether the user cancelled or a dialog refused the values given.
    bool Declined() const
    {
        const std::lock_guard lock(m_sweepMutex);
        return m_declined;
    }

    INT_PTR RunModalDialog(UiDialogRequest& request) override
    {
        {
            const std::lock_guard lock(m_sweepMutex);
            m_asked = true;
            std::map<int, std::wstring> values;
            for (const UiDialogField& field : request.fields) {
                if (field.readOnly || field.list || !field.choices.empty() || !IsNumberText(field.value))
                    continue;
                m_numberField = true;
                if (m_answer != Answer::Defaults && m_answer != Answer::Cancel)
                    values[field.id] = Text();
            }
            if (m_answer == Answer::Cancel || request.attempt > 0) {
                m_declined = true;
                QueueDialogAnswer(IDCANCEL);
            } else {
                QueueDialogAnswer(IDOK, std::move(values));
            }
        }
        return ScriptedUiBackEnd::RunModalDialog(request);
    }

    int MessageBox(const std::wstring& text, const std::wstring& caption, UINT type) override
    {
        const UINT buttons = type & MB_TYPEMASK;
        if (buttons != MB_OK) {
            const std::lock_guard lock(m_sweepMutex);
            m_asked = true;
            if (m_answer == Answer::Cancel) {
                m_declined = true;
                const bool hasCancel = buttons == MB_OKCANCEL || buttons == MB_YESNOCANCEL ||
                                       buttons == MB_RETRYCANCEL || buttons == MB_CANCELTRYCONTINUE;
                QueueMessageBoxAnswer(hasCancel ? IDCANCEL : buttons == MB_YESNO ? IDNO : IDABORT);
            }
        }
        return ScriptedUiBackEnd::MessageBox(text, caption, type);
    }

    INT_PTR ChooseFile(UiFileRequest& request) override
    {
        {
            const std::lock_guard lock(m_sweepMutex);
            m_asked = true;
            std::wstring path;
            if (m_answer != Answer::Cancel && request.attempt == 0) {
                if (request.open) {
                    path = m_inputs ? m_inputs(request.filters) : std::wstring();
                } else {
                    std::wstring name = L"out" + std::to_wstring(++m_files);
                    if (!request.defaultExtension.empty())
                        name += L"." + request.defaultExtension;
                    path = (m_folder / name).wstring();
                }
            }
            if (path.empty()) {
                m_declined = true;
                QueueFileAnswer(IDCANCEL);
            } else {
                QueueFileAnswer(IDOK, path);
            }
        }
        return ScriptedUiBackEnd::ChooseFile(request);
    }

    std::unique_ptr<UiProgressDisplay> OpenProgress(const std::wstring& title, bool hasStopButton) override
    {
        return std::make_unique<PatientProgress>(ScriptedUiBackEnd::OpenProgress(title, hasStopButton), hasStopButton,
                                                 m_patience);
    }

    INT_PTR BrowseForFolder(UiFolderRequest& request) override
    {
        {
            const std::lock_guard lock(m_sweepMutex);
            m_asked = true;
            if (m_answer == Answer::Cancel || request.attempt > 0) {
                m_declined = true;
                QueueFolderAnswer(IDCANCEL);
            } else {
                const auto folder = m_folder / ("folder" + std::to_string(++m_files));
                std::filesystem::create_directories(folder);
                QueueFolderAnswer(IDOK, folder.wstring());
            }
        }
        return ScriptedUiBackEnd::BrowseForFolder(request);
    }

private:
    // The recorded display, whose Stop button the user presses once it has
    // been open for the patience.
    class PatientProgress : public UiProgressDisplay
    {
    public:
        PatientProgress(std::unique_ptr<UiProgressDisplay> display, bool hasStopButton,
                        std::chrono::milliseconds patience)
            : m_display(std::move(display))
            , m_bHasStopButton(hasStopButton)
            , m_stopAt(std::chrono::steady_clock::now() + patience)
        {}
        void Update(const std::wstring& status, double percent, double elapsedSeconds) override
        {
            m_display->Update(status, percent, elapsedSeconds);
        }
        bool IsStopRequested() const override
        {
            return m_display->IsStopRequested() ||
                   (m_bHasStopButton && !m_bStopDisabled && std::chrono::steady_clock::now() >= m_stopAt);
        }
        void DisableStop() override
        {
            m_bStopDisabled = true;
            m_display->DisableStop();
        }

    private:
        std::unique_ptr<UiProgressDisplay> m_display;
        const bool m_bHasStopButton;
        const std::chrono::steady_clock::time_point m_stopAt;
        std::atomic<bool> m_bStopDisabled{false};
    };

    // The text typed into a number field: the answer's own name.
    std::wstring Text() const
    {
        const std::string name = AnswerName(m_answer);
        return std::wstring(name.begin(), name.end());
    }

    Answer m_answer = Answer::Defaults;
    const std::filesystem::path m_folder;
    const InputFinder m_inputs;
    const std::chrono::milliseconds m_patience;
    mutable std::mutex m_sweepMutex;
    bool m_asked = false;
    bool m_numberField = false;
    bool m_declined = false;
    int m_files = 0;
};

} // namespace SweepTest
