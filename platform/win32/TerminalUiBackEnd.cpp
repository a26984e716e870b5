/*
 * Carries out message boxes, dialogs, file and folder choices, menus and progress bars as text on
 * a pair of streams. The prompting methods hold m_mutex from their first text to the answer, and
 * progress updates take the same mutex, so a bar drawn by another thread waits until the question
 * is answered. Answers come through ReadLine and, where there are choices, are matched as a number
 * or a name. Without a terminal nothing is read and a default or cancelling answer is returned.
 * Progress displays with a Stop button share one process-wide SIGINT flag.
 */
#include "platform/win32/TerminalUiBackEnd.h"

#include "platform/mfc/CString.h"
#include "platform/win32/MessageBox.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <csignal>
#include <functional>
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>
#include <unistd.h>

namespace {

// The buttons' names as a Japanese system labels them (what the user reads).
const wchar_t* ButtonName(int id)
{
    switch (id) {
    case IDOK: return L"OK";
    case IDCANCEL: return L"キャンセル";
    case IDABORT: return L"中止";
    case IDRETRY: return L"再試行";
    case IDIGNORE: return L"無視";
    case IDYES: return L"はい";
    case IDNO: return L"いいえ";
    case IDTRYAGAIN: return L"再実行";
    case IDCONTINUE: return L"続行";
    default: return L"?";
    }
}

// The English names, still taken as typed answers.
const wchar_t* EnglishButtonName(int id)
{
    switch (id) {
    case IDOK: return L"OK";
    case IDCANCEL: return L"Cancel";
    case IDABORT: return L"Abort";
    case IDRETRY: return L"Retry";
    case IDIGNORE: return L"Ignore";
    case IDYES: return L"Yes";
    case IDNO: return L"No";
    case IDTRYAGAIN: return L"Try Again";
    case IDCONTINUE: return L"Continue";
    default: return L"?";
    }
}

std::string Trimmed(const std::string& s)
{
    const auto first = s.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return {};
    const auto last = s.find_last_not_of(" \t\r\n");
    return s.substr(first, last - first + 1);
}

// 1-based number in [1, count], or 0.
size_t ParseChoiceNumber(const std::string& s, size_t count)
{
    // Nine digits at most, so that std::stoul cannot overflow: 999999999 still fits a 32-bit
    // unsigned long. Signs and blanks are refused, leading zeros are not ("007" gives 7).
    if (s.empty() || s.size() > 9 || !std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return 0;
    const size_t n = std::stoul(s);
    return n >= 1 && n <= count ? n : 0;
}

// "1,3-5" as the 0-based positions 0, 2, 3, 4 (ascending, each once); false
// for anything else or a number outside [1, count].
bool ParseRowList(const std::string& text, size_t count, std::vector<size_t>& rows)
{
    // For "1,3-5" the first part gives first = last = 1 and pushes 0; the second gives 3 and 5 and
    // pushes 2, 3, 4. After a false return rows may hold the parts read so far.
    rows.clear();
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find(',', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string part = Trimmed(text.substr(start, end - start));
        start = end + 1;
        const size_t dash = part.find('-');
        const size_t first = ParseChoiceNumber(Trimmed(part.substr(0, dash)), count);
        const size_t last = dash == std::string::npos ? first : ParseChoiceNumber(Trimmed(part.substr(dash + 1)), count);
        // A missing end, as in "3-" or "-3", parses as 0 and is refused here. Both ends lie within
        // count, which bounds the rows one range can push.
        if (!first || !last || last < first)
            return false;
        for (size_t r = first; r <= last; ++r)
            rows.push_back(r - 1);
    }
    // Parts may overlap or come out of order: "2,1-3" pushes 1, 0, 1, 2 and ends as 0, 1, 2.
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return true;
}

// Why an answer was not taken, before the question is asked again:
// "「<answer>」は選べません（<what is taken>）".
std::wstring Refusal(const std::string& answer, const std::wstring& taken)
{
    return L"「" + std::wstring(CString::FromUtf8(answer).GetString()) + L"」は選べません（" + taken + L"）\n";
}

std::wstring NumbersOrNames(size_t count, const wchar_t* names)
{
    return L"1 から " + std::to_wstring(count) + L" の番号か、" + names + L"を入力してください";
}

// Ctrl-C as the Stop button: one flag for the process, raised by SIGINT
// while at least one display with a Stop button is open.
std::atomic<bool> g_stopRequested{false};
std::mutex g_sigintMutex;
// Open displays with a live Stop button, guarded by g_sigintMutex. Only the first one saves and
// replaces the SIGINT action and only the last one restores it; otherwise a second display would
// save OnSigint as the previous action.
int g_sigintUsers = 0;
struct sigaction g_previousSigint;

// Does nothing but store the flag: a handler may interrupt code that holds a lock or is
// allocating, so it must not take g_sigintMutex or write output.
extern "C" void OnSigint(int) { g_stopRequested.store(true); }

void AcquireSigint()
{
    std::lock_guard lock(g_sigintMutex);
    if (g_sigintUsers++ > 0)
        return;
    // Clears a request left by earlier displays. A display opened while another holds the button
    // returns above and sees the flag as it stands.
    g_stopRequested.store(false);
    sigaction(SIGINT, nullptr, &g_previousSigint);
    // A process started with SIGINT ignored (a background job of a script)
    // is not meant to hear it: the Stop button then has no key.
    if (g_previousSigint.sa_handler == SIG_IGN)
        return;
    struct sigaction action = {};
    action.sa_handler = OnSigint;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
}

void ReleaseSigint()
{
    std::lock_guard lock(g_sigintMutex);
    if (--g_sigintUsers > 0)
        return;
    sigaction(SIGINT, &g_previousSigint, nullptr);
}

} // namespace

// One progress line, redrawn in place on a terminal and printed as separate lines elsewhere. The
// drawing state is guarded by the owner's m_mutex; the stop state is atomic, so IsStopRequested
// answers without waiting for a prompt that holds the mutex.
class TerminalUiBackEnd::Progress : public UiProgressDisplay {
public:
    Progress(TerminalUiBackEnd& owner, std::wstring title, bool hasStopButton)
        : m_owner(owner), m_title(std::move(title)), m_hasStop(hasStopButton)
    {
        if (m_hasStop)
            AcquireSigint();
    }
    ~Progress() override
    {
        {
            // Moves off the bar's line, which has no line break of its own. The scope ends before
            // DisableStop, so m_mutex is not held while g_sigintMutex is taken.
            std::lock_guard lock(m_owner.m_mutex);
            if (m_owner.m_interactive && m_drawn)
                m_owner.m_out << "\n" << std::flush;
        }
        DisableStop();
    }

    void DisableStop() override
    {
        // exchange lets only the first call release, be it the caller's or the destructor's; a
        // second release would take away another display's count.
        if (m_hasStop.exchange(false))
            ReleaseSigint();
    }

    void Update(const std::wstring& fullStatus, double percent, double elapsedSeconds) override
    {
        std::lock_guard lock(m_owner.m_mutex);
        // A log (several lines): the lines added since the last update are
        // printed above the bar, whose line shows the newest one.
        std::wstring status = fullStatus;
        std::vector<std::wstring> logLines;
        // What precedes the last line break is finished text. "a\nb\nc" prints a and b and shows c
        // in the bar; a following "a\nb\nc\nd" extends the logged "a\nb" by one line, so only c is
        // printed and d goes to the bar.
        if (const size_t lastBreak = fullStatus.find_last_of(L'\n'); lastBreak != std::wstring::npos) {
            const std::wstring done = fullStatus.substr(0, lastBreak);
            if (done != m_loggedText) {
                // Only what was appended to the lines printed before; a log
                // that was replaced is printed again as a whole.
                const size_t n = m_loggedText.size();
                std::wstring fresh = done;
                if (n > 0 && done.size() > n && done.compare(0, n, m_loggedText) == 0 && done[n] == L'\n')
                    fresh = done.substr(n + 1);
                for (size_t begin = 0; begin <= fresh.size();) {
                    const size_t end = std::min(fresh.find(L'\n', begin), fresh.size());
                    logLines.push_back(fresh.substr(begin, end - begin));
                    begin = end + 1;
                }
                m_loggedText = done;
            }
            status = fullStatus.substr(lastBreak + 1);
        }
        CString line;
        line.Format(L"%s: %s", m_title.c_str(), status.c_str());
        int decile = -1;
        if (percent < 0.0) {
            // Work of unknown length: a snake of half the bar's width that
            // moves on with the time.
            constexpr int width = 20;
            constexpr int tail = width / 2;
            // head runs from 0 to 29 in three seconds, and the ten cells ending at it are filled,
            // cut to the bar: 0.5 s gives head 5 and cells 0 to 5, 1.5 s gives cells 6 to 15, 2.5
            // s gives cells 16 to 19.
            const int head = static_cast<int>(std::fmod(std::max(elapsedSeconds, 0.0) * 10.0, width + tail));
            line += L" [";
            for (int i = 0; i < width; ++i)
                line += (i <= head && i > head - tail) ? L'=' : L'-';
            line += L"]";
        } else {
            const double p = std::min(percent, 100.0);
            // One mark for each full 5 percent: 47 gives 9 '#' and 11 '-', and decile 4. The cap
            // at 100 keeps the number of '-' from going negative.
            const int filled = static_cast<int>(p / 5.0);
            line += L" [";
            line += CString(L'#', filled) + CString(L'-', 20 - filled);
            CString tail;
            tail.Format(L"] %3d%%", static_cast<int>(p));
            line += tail;
            decile = static_cast<int>(p / 10.0);
        }
        CString time;
        time.Format(L" %.1f s", elapsedSeconds);
        line += time;

        if (!logLines.empty()) {
            if (m_owner.m_interactive && m_drawn)
                m_owner.m_out << "\r" << std::string(m_lastWidth, ' ') << "\r";
            for (const std::wstring& logLine : logLines)
                m_owner.m_out << CString(logLine).ToUtf8() << "\n";
            // The cursor now stands on an empty line, so nothing is left to blank. Clearing
            // m_drawn also makes the branch without a terminal print a status line after the log
            // lines.
            m_lastWidth = 0;
            m_drawn = false;
        }
        if (m_owner.m_interactive) {
            const std::string text = line.ToUtf8();
            const size_t width = text.size();
            m_owner.m_out << "\r" << text;
            if (width < m_lastWidth)
                m_owner.m_out << std::string(m_lastWidth - width, ' ');
            m_owner.m_out << std::flush;
            m_lastWidth = width;
            m_drawn = true;
        } else if (!m_drawn || decile != m_lastDecile || status != m_lastStatus ||
                   elapsedSeconds - m_lastPrintedSeconds >= kQuietSeconds) {
            // Also when nothing moved for a while: a log read without a
            // terminal shows that the work goes on and for how long.
            m_owner.m_out << line.ToUtf8() << "\n" << std::flush;
            m_drawn = true;
            m_lastPrintedSeconds = elapsedSeconds;
        }
        m_lastDecile = decile;
        m_lastStatus = status;
    }

    bool IsStopRequested() const override { return m_hasStop.load() && g_stopRequested.load(); }

private:
    TerminalUiBackEnd& m_owner;
    std::wstring m_title;
    std::atomic<bool> m_hasStop;
    std::wstring m_loggedText;   // the log lines printed so far
    // On a terminal: a bar stands on the current line. Without one: a status line was printed
    // since the last log lines.
    bool m_drawn = false;
    size_t m_lastWidth = 0;
    // Differs from a real decile (0 to 10) and from the -1 of the moving bar.
    int m_lastDecile = -2;
    std::wstring m_lastStatus;
    // Without a terminal: the elapsed time of the last printed line, and how
    // long a line may stand before the same one is printed again.
    double m_lastPrintedSeconds = 0.0;
    // A line printed at 12.0 s is repeated by the first Update at 17.0 s or later; no timer runs
    // between updates.
    static constexpr double kQuietSeconds = 5.0;
};

// Prompts go to the standard error, which keeps them out of redirected standard output. Both ends
// must be terminals: otherwise the question might not be seen or the answer not typed.
TerminalUiBackEnd::TerminalUiBackEnd()
    : TerminalUiBackEnd(std::cin, std::cerr, ::isatty(STDIN_FILENO) == 1 && ::isatty(STDERR_FILENO) == 1)
{
}

TerminalUiBackEnd::TerminalUiBackEnd(std::istream& in, std::ostream& out, bool interactive)
    : m_in(in), m_out(out), m_interactive(interactive)
{
}

// Reads one answer, trimmed, so a line of blanks counts as empty. False means that no more input
// can be read; callers must then leave their loop, since asking again would fail the same way.
bool TerminalUiBackEnd::ReadLine(std::string& line)
{
    if (!std::getline(m_in, line)) {
        // Ctrl-D echoes nothing: what is printed next starts on a line of
        // its own, not after the prompt.
        m_out << "\n" << std::flush;
        return false;
    }
    line = Trimmed(line);
    return true;
}

// Neither locks nor flushes: the callers here hold m_mutex and flush once the prompt is complete.
void TerminalUiBackEnd::Write(const std::wstring& text) { m_out << CString(text).ToUtf8(); }

// Returns the id of the chosen button. An empty line, the end of the input and a run without a
// terminal give MessageBoxDefaultAnswer's button; other unmatched answers are asked again.
int TerminalUiBackEnd::MessageBox(const std::wstring& text, const std::wstring& caption, UINT type)
{
    std::lock_guard lock(m_mutex);
    if (!caption.empty())
        Write(caption + L": ");
    Write(text + L"\n");
    const std::vector<int> buttons = MessageBoxButtons(type);
    const int fallback = MessageBoxDefaultAnswer(type);
    if (buttons.size() == 1) {
        m_out << std::flush;
        return fallback;
    }
    if (!m_interactive) {
        Write(std::wstring(L"-> ") + ButtonName(fallback) + L"（既定の答え）\n");
        m_out << std::flush;
        return fallback;
    }
    for (;;) {
        std::wstring prompt;
        // Position of the fallback among the buttons, shown in brackets: Yes and No with No as the
        // fallback gives "[2]".
        size_t defaultNumber = 1;
        for (size_t i = 0; i < buttons.size(); ++i) {
            prompt += std::to_wstring(i + 1) + L") " + ButtonName(buttons[i]) + L"  ";
            if (buttons[i] == fallback)
                defaultNumber = i + 1;
        }
        Write(prompt + L"[" + std::to_wstring(defaultNumber) + L"]: ");
        m_out << std::flush;
        std::string line;
        if (!ReadLine(line) || line.empty())
            return fallback;
        if (const size_t n = ParseChoiceNumber(line, buttons.size()))
            return buttons[n - 1];
        // Names are compared without regard to case in both languages, so "yes" and "はい" pick the
        // same button.
        const CString answer = CString::FromUtf8(line);
        for (int button : buttons)
            if (answer.CompareNoCase(ButtonName(button)) == 0 || answer.CompareNoCase(EnglishButtonName(button)) == 0)
                return button;
        Write(Refusal(line, NumbersOrNames(buttons.size(), L"ボタンの名前")));
    }
}

// Lets the fields be edited in the request one by one, then asks for a button and returns its id.
// The callbacks run inside this call with m_mutex held. The end of the input at any prompt returns
// IDCANCEL, with the edits made so far left in the request.
INT_PTR TerminalUiBackEnd::RunModalDialog(UiDialogRequest& request)
{
    std::lock_guard lock(m_mutex);
    Write(L"== " + request.title + L" ==\n");
    if (!m_interactive) {
        WriteValues(request);
        // Nobody can correct a refused value here; IDOK would hand the same values back to be
        // refused again.
        if (request.attempt > 0 || !request.okEnabled) {
            Write(L"-> 値が受け付けられなかったため取り消しました\n");
            m_out << std::flush;
            return IDCANCEL;
        }
        Write(L"-> OK（値はそのまま）\n");
        m_out << std::flush;
        return IDOK;
    }
    if (request.attempt > 0)
        Write(L"（値が受け付けられませんでした。直してください）\n");
    // Back from a push button: the fields were answered; the values as they
    // stand, then the buttons again.
    const bool askFields = !request.afterButton || request.attempt > 0;
    if (!askFields)
        WriteValues(request);
    // The field is looked up by index and the size read again on each round, because onChange is
    // given the whole request and may change its fields.
    for (size_t index = 0; askFields && index < request.fields.size(); ++index) {
        UiDialogField& field = request.fields[index];
        if (field.list) {
            if (!AskList(request, index))
                return IDCANCEL;
            continue;
        }
        if (field.readOnly) {
            Write((field.label.empty() ? field.value : field.label + L": " + field.value) + L"\n");
            continue;
        }
        // Kept for the comparison after the loop, so that onChange runs once for a real change and
        // not for an empty line or the same value typed again.
        const std::wstring before = field.value;
        for (;;) {
            if (!field.choices.empty()) {
                std::wstring list = L"  ";
                for (size_t i = 0; i < field.choices.size(); ++i)
                    list += std::to_wstring(i + 1) + L") " + field.choices[i] + L"  ";
                Write(list + L"\n");
            }
            Write(field.label + L" [" + field.value + L"]: ");
            m_out << std::flush;
            std::string line;
            if (!ReadLine(line))
                return IDCANCEL;
            if (line.empty())
                break;
            if (field.choices.empty()) {
                field.value = CString::FromUtf8(line).GetString();
                break;
            }
            // A number goes before a text: with the choices "2" and "1", typing 1 takes the first
            // choice, "2". A text must match its choice exactly, case included.
            if (const size_t n = ParseChoiceNumber(line, field.choices.size())) {
                field.value = field.choices[n - 1];
                break;
            }
            const std::wstring text = CString::FromUtf8(line).GetString();
            if (std::find(field.choices.begin(), field.choices.end(), text) != field.choices.end()) {
                field.value = text;
                break;
            }
            Write(Refusal(line, NumbersOrNames(field.choices.size(), L"一覧にある値")));
        }
        if (field.value != before && request.onChange)
            request.onChange(request, request.fields[index].id);
    }
    // OK (1), Cancel (2) when the dialog has one, and its other buttons
    // numbered after them.
    const size_t firstOther = request.cancelOffered ? 3 : 2;
    // With Cancel offered the other buttons start at 3, without it at 2, so "2" means Cancel only
    // in the first case. Two others beside Cancel make 2 + 3 - 1 = 4 the highest number.
    std::wstring others;
    for (size_t i = 0; i < request.buttons.size(); ++i)
        others += L"  " + std::to_wstring(i + firstOther) + L") " + request.buttons[i].second;
    const std::wstring cancel = request.cancelOffered ? L"  2) キャンセル" : L"";
    for (;;) {
        Write(request.okEnabled ? L"1) OK" + cancel + others + L"  [1]: "
                                : L"（OK は選べません）" + cancel + others + (request.cancelOffered ? L"  [2]: " : L": "));
        m_out << std::flush;
        std::string line;
        if (!ReadLine(line))
            return IDCANCEL;
        const CString answer = CString::FromUtf8(line);
        if (request.okEnabled && (line.empty() || line == "1" || answer.CompareNoCase(L"OK") == 0))
            return IDOK;
        if (request.cancelOffered &&
            (line == "2" || answer.CompareNoCase(L"Cancel") == 0 || answer.CompareNoCase(L"キャンセル") == 0 || (!request.okEnabled && line.empty())))
            return IDCANCEL;
        for (size_t i = 0; i < request.buttons.size(); ++i)
            if (line == std::to_string(i + firstOther) || answer.CompareNoCase(request.buttons[i].second.c_str()) == 0)
                return request.buttons[i].first;
        Write(Refusal(line, NumbersOrNames(request.buttons.size() + firstOther - 1, L"ボタンの名前")));
    }
}

void TerminalUiBackEnd::WriteValues(const UiDialogRequest& request)
{
    for (const UiDialogField& field : request.fields) {
        if (field.list)
            WriteList(field);
        else if (field.label.empty())
            Write(L"  " + field.value + L"\n");   // a text the dialog shows
        else
            Write(L"  " + field.label + L" = " + field.value + L"\n");
    }
}

void TerminalUiBackEnd::WriteList(const UiDialogField& field)
{
    const UiDialogList& list = *field.list;
    Write(L"  " + field.label + L"\n     ");
    for (size_t c = 0; c < list.columns.size(); ++c)
        Write(L" | " + std::to_wstring(c + 1) + L":" + list.columns[c]);
    Write(L"\n");
    for (size_t r = 0; r < list.rows.size(); ++r) {
        // Needs list.selected in ascending order, as ParseRowList leaves it; whatever else fills
        // it must keep that order, or marks go missing.
        const bool selected = std::binary_search(list.selected.begin(), list.selected.end(), r);
        CString number;
        number.Format(L"  %c%3zu", selected ? L'*' : L' ', r + 1);
        Write(number.GetString());
        for (const std::wstring& text : list.rows[r])
            Write(L" | " + text);
        Write(L"\n");
    }
}

// Asks for rows until an answer is taken; false only when the input ends. An empty line keeps the
// selection, other rows replace it: "2" after "1,3" leaves row 2 alone.
bool TerminalUiBackEnd::AskList(UiDialogRequest& request, size_t index)
{
    for (;;) {
        // Bound again on each round: onColumnClick may have reordered the rows, which WriteList
        // then shows under their new numbers.
        UiDialogField& field = request.fields[index];
        WriteList(field);
        const UiDialogList& list = *field.list;
        std::wstring prompt = list.multiSelect ? L"選ぶ行（例: 1,3-5）" : L"選ぶ行";
        if (list.sortable)
            prompt += L"、s<列の番号> で並べ替え";
        Write(prompt + L" [そのまま]: ");
        m_out << std::flush;
        std::string line;
        if (!ReadLine(line))
            return false;
        if (line.empty())
            return true;
        if (list.sortable && (line[0] == 's' || line[0] == 'S')) {
            // "s2" gives column 2 and calls back with 1, the 0-based index. Without a callback a
            // valid column just shows the list again.
            if (const size_t column = ParseChoiceNumber(line.substr(1), list.columns.size()); column && request.onColumnClick)
                request.onColumnClick(request, field.id, static_cast<int>(column - 1));
            else if (!column)
                Write(Refusal(line, L"列の番号は 1 から " + std::to_wstring(list.columns.size()) + L" です"));
            continue;
        }
        std::vector<size_t> rows;
        if (!ParseRowList(line, list.rows.size(), rows) || (!list.multiSelect && rows.size() > 1)) {
            Write(Refusal(line, list.multiSelect ? L"1 から " + std::to_wstring(list.rows.size()) +
                                                       L" の行の番号を「1,3-5」のように入力してください"
                                                 : L"1 から " + std::to_wstring(list.rows.size()) +
                                                       L" の行の番号を一つ入力してください"));
            continue;
        }
        // Compared before the move below replaces the old selection, which is stored before
        // onChange runs so that the callback sees the new one.
        const bool changed = rows != list.selected;
        field.list->selected = std::move(rows);
        if (changed && request.onChange)
            request.onChange(request, field.id);
        return true;
    }
}

// Takes the typed path without checking that it exists. Unlike in a dialog field, an empty line
// cancels and does not accept the folder in brackets; request.folder changes only with IDOK.
INT_PTR TerminalUiBackEnd::BrowseForFolder(UiFolderRequest& request)
{
    std::lock_guard lock(m_mutex);
    Write(L"== " + request.title + L" ==\n");
    if (!request.status.empty())
        Write(request.status + L"\n");
    if (!m_interactive) {
        Write(L"-> 取り消しました（フォルダを選ぶ端末がありません）\n");
        m_out << std::flush;
        return IDCANCEL;
    }
    Write(L"フォルダ（空行で取り消し） [" + request.folder + L"]: ");
    m_out << std::flush;
    std::string line;
    if (!ReadLine(line) || line.empty())
        return IDCANCEL;
    request.folder = CString::FromUtf8(line).GetString();
    return IDOK;
}

// Takes typed names as they are: the filters are shown but not applied, and request.folder is not
// put before a name.
INT_PTR TerminalUiBackEnd::ChooseFile(UiFileRequest& request)
{
    std::lock_guard lock(m_mutex);
    Write(L"== " + request.title + L" ==\n");
    std::wstring filters;
    for (const auto& [description, patterns] : request.filters)
        filters += L"  " + description;
    if (!filters.empty())
        Write(filters + L"\n");
    if (!m_interactive) {
        Write(L"-> 取り消しました（ファイルを選ぶ端末がありません）\n");
        m_out << std::flush;
        return IDCANCEL;
    }
    Write((request.folder.empty() ? std::wstring(L".") : request.folder) + L" のファイル（空行で取り消し） [" +
          request.fileName + L"]: ");
    m_out << std::flush;
    std::string line;
    if (!ReadLine(line) || line.empty())
        return IDCANCEL;
    request.fileName = CString::FromUtf8(line).GetString();
    request.moreFileNames.clear();
    // The condition does not change inside the loop: an empty line or the end of the input leaves
    // it, and the names typed so far are kept with IDOK.
    while (request.multipleSelection) {
        Write(L"ほかのファイル（空行で終わり）: ");
        m_out << std::flush;
        if (!ReadLine(line) || line.empty())
            break;
        request.moreFileNames.push_back(CString::FromUtf8(line).GetString());
    }
    return IDOK;
}

// Flattens the menu into one numbered list and returns the chosen command's id, or 0 for none. An
// answer outside the list also gives 0 and is not asked again.
UINT TerminalUiBackEnd::TrackPopupMenu(const std::vector<UiMenuItem>& items)
{
    std::lock_guard lock(m_mutex);
    // The commands, numbered in menu order, shown with their submenu path.
    std::vector<std::pair<std::wstring, UINT>> commands;
    // A std::function captured by reference, so that the lambda can call itself. An item Open and
    // a popup Export holding CSV become "Open" and "Export > CSV", numbered 1 and 2; disabled
    // commands get no number.
    const std::function<void(const std::vector<UiMenuItem>&, const std::wstring&)> collect =
        [&](const std::vector<UiMenuItem>& level, const std::wstring& prefix) {
            for (const UiMenuItem& item : level) {
                if (item.popup)
                    collect(item.subItems, prefix + item.text + L" > ");
                else if (item.enabled)
                    commands.emplace_back(prefix + item.text, item.id);
            }
        };
    collect(items, L"");
    if (!m_interactive || commands.empty())
        return 0;
    for (size_t i = 0; i < commands.size(); ++i)
        Write(L"  " + std::to_wstring(i + 1) + L") " + commands[i].first + L"\n");
    Write(L"番号を選んでください（空行で選ばない）: ");
    m_out << std::flush;
    std::string line;
    if (!ReadLine(line))
        return 0;
    const size_t n = ParseChoiceNumber(line, commands.size());
    return n ? commands[n - 1].second : 0;
}

// The display keeps a reference to this object and must be destroyed before it.
std::unique_ptr<UiProgressDisplay> TerminalUiBackEnd::OpenProgress(const std::wstring& title, bool hasStopButton)
{
    return std::make_unique<Progress>(*this, title, hasStopButton);
}
