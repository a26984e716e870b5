// The user of the command sweep: the scripted back end (which records every
// box, dialog and progress display) answering every question of a run the
// same way, one of the answers of the sweep's table:
//   defaults  OK with every field as the dialog proposes it;
//   typical   OK with a typical valid value in every field that holds a
//             number: half the proposed one (a whole number for a whole
//             one, at least 1 when the proposed one is), 1 for a proposed 0;
//   0, -1, 2147483647, nan
//             OK with that text in every field that holds a number (text,
//             choice and list fields keep theirs);
//   nan in field k
//             OK with "nan" in the k-th number field of the run only (counted
//             over its dialogs in order), the others as proposed, so that the
//             value reaches the command past the dialog's check of the others;
//   Cancel    Cancel in every dialog, file and folder dialog, and the
//             Cancel or No of a question box.
// A run with the defaults may have fields typed over (SetRetyping): the user
// of a model's twin answers as the model's user did.
// A dialog that refuses the values it was given asks again; the user then
// cancels. A file dialog that saves gets a new file name in the run's
// folder, of the kind the run asks for when the dialog offers it (the
// dialog's default extension, or its first type, otherwise); one that opens
// gets the input of the kind the run asks for (SweepInputs), or Cancel when
// it offers no kind with an input; one that takes several files gets, when
// the run asks for it (kBrokenFirst), a broken file of the kind before the
// good one. A folder browser gets a new folder in the
// run's folder holding two STL files (a batch finds files to work on).
// Popup menus choose nothing.
// Long work is stopped as a user stops it: a progress display with a Stop
// button that has been open for `patience` reports a stop request from then
// on (the work must then end soon), and the run counts as stopped by the
// user (how long work takes depends on the machine's load).
#pragma once

#include "platform/win32/MessageBox.h"
#include "platform/win32/ScriptedUiBackEnd.h"
#include "tests/app/shell/sweep/SweepInputs.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <chrono>
#include <cwchar>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

namespace SweepTest {

enum class Answer { Defaults, Typical, Zero, Negative, Huge, NaN, OneNaN, Cancel };

// The kind a run asks for to have a multiple-selection file dialog given a
// broken file before the good one.
inline const std::string kBrokenFirst = "broken first";

inline const char* AnswerName(Answer answer)
{
    switch (answer) {
    case Answer::Defaults:
        return "defaults";
    case Answer::Typical:
        return "typical";
    case Answer::Zero:
        return "0";
    case Answer::Negative:
        return "-1";
    case Answer::Huge:
        return "2147483647";
    case Answer::NaN:
        return "nan";
    case Answer::OneNaN:
        return "nan in one field";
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

// A typical valid value for a number field that proposes `text`.
inline std::wstring TypicalNumber(const std::wstring& text)
{
    const double proposed = std::wcstod(text.c_str(), nullptr);
    const bool whole = text.find_first_of(L".eE") == std::wstring::npos;
    if (proposed == 0)
        return L"1";
    if (whole) {
        const long long half = static_cast<long long>(std::fabs(proposed) / 2);
        return std::to_wstring(half < 1 ? 1 : half);
    }
    std::wostringstream out;
    out << std::fabs(proposed) / 2;
    return out.str();
}

class SweepUi : public ScriptedUiBackEnd
{
public:
    SweepUi(std::filesystem::path folder, const SweepInputs& inputs, std::chrono::milliseconds patience)
        : m_folder(std::move(folder))
        , m_inputs(inputs)
        , m_patience(patience)
    {}

    // A run starts: every question is answered with `answer` from now on;
    // with OneNaN, `field` is the number field that gets "nan"; `kind` is the
    // kind of file a file dialog opens or saves when it offers it.
    void Begin(Answer answer, size_t field = 0, std::string kind = {})
    {
        const std::lock_guard lock(m_sweepMutex);
        m_answer = answer;
        m_nanField = field;
        m_kind = std::move(kind);
        m_asked = m_numberField = m_declined = m_multiple = false;
        m_stopped = false;
        m_numberFields = 0;
        m_dialogs = 0;
        m_offered.clear();
        m_saved.clear();
        m_opened.clear();
    }

    // What the user types instead of the values a dialog proposes, when the
    // run answers with the defaults: for the run's dialogs in order (0 the
    // first), the fields by identifier. Kept from run to run.
    using Retyping = std::function<std::map<int, std::wstring>(size_t dialog, const UiDialogRequest& request)>;
    void SetRetyping(Retyping retyping)
    {
        const std::lock_guard lock(m_sweepMutex);
        m_retyping = std::move(retyping);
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
    // Whether the user pressed the Stop button of a progress display.
    bool Stopped() const { return m_stopped; }
    // Whether the user cancelled or a dialog refused the values given.
    bool Declined() const
    {
        const std::lock_guard lock(m_sweepMutex);
        return m_declined;
    }
    // How many number fields the run's dialogs held, all told.
    size_t NumberFields() const
    {
        const std::lock_guard lock(m_sweepMutex);
        return m_numberFields;
    }
    // The paths the run's file dialogs that save were answered with.
    std::vector<std::filesystem::path> SavedPaths() const
    {
        const std::lock_guard lock(m_sweepMutex);
        return m_saved;
    }
    // The inputs the run's file dialogs that open were answered with, in order.
    std::vector<std::filesystem::path> OpenedPaths() const
    {
        const std::lock_guard lock(m_sweepMutex);
        return m_opened;
    }
    // Whether a file dialog of the run took several files.
    bool OfferedMultipleSelection() const
    {
        const std::lock_guard lock(m_sweepMutex);
        return m_multiple;
    }
    // The kinds of file the run's file dialogs offered: of those that open,
    // the kinds with an input; of those that save, every kind they write,
    // the one a run without a kind writes first.
    std::vector<std::string> OfferedKinds() const
    {
        const std::lock_guard lock(m_sweepMutex);
        return m_offered;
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
                const bool typed = m_answer == Answer::OneNaN ? m_numberFields == m_nanField
                                                              : m_answer != Answer::Defaults && m_answer != Answer::Cancel;
                ++m_numberFields;
                if (typed)
                    values[field.id] = m_answer == Answer::Typical ? TypicalNumber(field.value) : Text();
            }
            if (m_answer == Answer::Cancel || request.attempt > 0) {
                m_declined = true;
                QueueDialogAnswer(IDCANCEL);
            } else {
                if (m_answer == Answer::Defaults && m_retyping)
                    for (auto& [id, text] : m_retyping(m_dialogs, request))
                        values[id] = std::move(text);
                ++m_dialogs;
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
            std::vector<std::wstring> paths;
            m_multiple |= request.open && request.multipleSelection;
            const std::vector<std::string> saved = request.open ? std::vector<std::string>{} : SavedKinds(request);
            for (const std::string& kind : request.open ? m_inputs.Offered(request.filters) : saved)
                if (std::find(m_offered.begin(), m_offered.end(), kind) == m_offered.end())
                    m_offered.push_back(kind);
            if (m_answer != Answer::Cancel && request.attempt == 0) {
                if (request.open) {
                    path = m_inputs.Find(request.filters, m_kind);
                    if (!path.empty() && request.multipleSelection && m_kind == kBrokenFirst) {
                        const std::filesystem::path broken = m_inputs.Broken(path);
                        m_opened.push_back(broken);
                        paths = {broken.wstring(), path};
                    }
                    if (!path.empty())
                        m_opened.push_back(path);
                } else {
                    // The name's extension chooses the file type, as a user
                    // typing it would.
                    std::wstring name = L"out" + std::to_wstring(++m_files);
                    if (std::find(saved.begin(), saved.end(), m_kind) != saved.end())
                        name += L"." + std::wstring(m_kind.begin(), m_kind.end());
                    else if (!request.defaultExtension.empty())
                        name += L"." + request.defaultExtension;
                    path = (m_folder / name).wstring();
                    m_saved.push_back(path);
                }
            }
            if (path.empty()) {
                m_declined = true;
                QueueFileAnswer(IDCANCEL);
            } else if (!paths.empty()) {
                QueueFileAnswers(paths);
            } else {
                QueueFileAnswer(IDOK, path);
            }
        }
        return ScriptedUiBackEnd::ChooseFile(request);
    }

    std::unique_ptr<UiProgressDisplay> OpenProgress(const std::wstring& title, bool hasStopButton) override
    {
        return std::make_unique<PatientProgress>(ScriptedUiBackEnd::OpenProgress(title, hasStopButton), hasStopButton,
                                                 m_patience, m_stopped);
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
                std::error_code ignored;
                for (const char* name : {"a.stl", "b.stl"})
                    std::filesystem::copy_file(m_inputs.Find({{L"", L"*.stl"}}), folder / name, ignored);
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
                        std::chrono::milliseconds patience, std::atomic<bool>& pressed)
            : m_display(std::move(display))
            , m_bHasStopButton(hasStopButton)
            , m_stopAt(std::chrono::steady_clock::now() + patience)
            , m_pressed(pressed)
        {}
        void Update(const std::wstring& status, double percent, double elapsedSeconds) override
        {
            m_display->Update(status, percent, elapsedSeconds);
        }
        bool IsStopRequested() const override
        {
            if (m_display->IsStopRequested())
                return true;
            if (!m_bHasStopButton || m_bStopDisabled || std::chrono::steady_clock::now() < m_stopAt)
                return false;
            m_pressed = true;
            return true;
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
        std::atomic<bool>& m_pressed;
    };

    // The kinds a file dialog that saves writes: its default extension
    // first (what a name without one gets), then its types in their order.
    static std::vector<std::string> SavedKinds(const UiFileRequest& request)
    {
        std::vector<std::string> kinds;
        if (!request.defaultExtension.empty()) {
            std::string kind;
            for (wchar_t c : request.defaultExtension)
                kind += static_cast<char>(c >= L'A' && c <= L'Z' ? c - L'A' + L'a' : c & 0x7f);
            kinds.push_back(kind);
        }
        for (std::string& kind : SweepInputs::Extensions(request.filters))
            if (std::find(kinds.begin(), kinds.end(), kind) == kinds.end())
                kinds.push_back(std::move(kind));
        return kinds;
    }

    // The text typed into a number field: the answer's own name.
    std::wstring Text() const
    {
        const std::string name = m_answer == Answer::OneNaN ? "nan" : AnswerName(m_answer);
        return std::wstring(name.begin(), name.end());
    }

    Answer m_answer = Answer::Defaults;
    size_t m_nanField = 0;
    std::string m_kind;
    const std::filesystem::path m_folder;
    const SweepInputs& m_inputs;
    const std::chrono::milliseconds m_patience;
    mutable std::mutex m_sweepMutex;
    bool m_asked = false;
    bool m_numberField = false;
    bool m_declined = false;
    std::atomic<bool> m_stopped{false};
    bool m_multiple = false;
    size_t m_numberFields = 0;
    size_t m_dialogs = 0; // answered in the run so far
    Retyping m_retyping;
    std::vector<std::string> m_offered;
    std::vector<std::filesystem::path> m_saved;
    std::vector<std::filesystem::path> m_opened;
    int m_files = 0;
};

} // namespace SweepTest
