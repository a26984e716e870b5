/*
 * Pins down what callers and users see of two UI back ends: a scripted one that answers from
 * queues and records what it was shown, and a terminal one that works on a pair of streams.
 * ScopedUiBackEnd selects the one that AfxMessageBox and MessageBox reach and afterwards puts the
 * previous one back. The terminal tests feed typed lines from a string and compare answers,
 * request fields and printed text; the constructor's last argument says whether it may ask. A
 * dialog changes its request in place, and a progress display lasts as long as the object
 * OpenProgress returns.
 */
#include "platform/mfc/CWinApp.h"
#include "platform/mfc/CString.h"
#include "platform/win32/MessageBox.h"
#include "platform/win32/ScriptedUiBackEnd.h"
#include "platform/win32/TerminalUiBackEnd.h"
#include "tests/support/HangWatchdog.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <functional>
#include <memory>
#include <sstream>
#include <thread>
#include <vector>

TEST(MessageBoxTypes, ButtonSetsAndDefaultAnswers)
{
    struct Case {
        UINT type;
        std::vector<int> buttons;
        int defaultAnswer;
    };
    // The type packs the button set, the default's position and an icon into one number; the icon
    // changes neither result. MB_YESNO with MB_DEFBUTTON2 gives the set {IDYES, IDNO} and takes
    // its second entry, IDNO.
    const Case cases[] = {
        {MB_OK, {IDOK}, IDOK},
        {MB_OK | MB_DEFBUTTON3, {IDOK}, IDOK},   // beyond the set: the first
        {MB_OKCANCEL | MB_ICONQUESTION, {IDOK, IDCANCEL}, IDOK},
        {MB_YESNO | MB_DEFBUTTON2, {IDYES, IDNO}, IDNO},
        {MB_YESNOCANCEL | MB_DEFBUTTON3, {IDYES, IDNO, IDCANCEL}, IDCANCEL},
        {MB_ABORTRETRYIGNORE | MB_DEFBUTTON2, {IDABORT, IDRETRY, IDIGNORE}, IDRETRY},
        {MB_RETRYCANCEL, {IDRETRY, IDCANCEL}, IDRETRY},
        {MB_CANCELTRYCONTINUE | MB_DEFBUTTON3, {IDCANCEL, IDTRYAGAIN, IDCONTINUE}, IDCONTINUE},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MessageBoxButtons(c.type), c.buttons) << std::hex << c.type;
        EXPECT_EQ(MessageBoxDefaultAnswer(c.type), c.defaultAnswer) << std::hex << c.type;
    }
}

TEST(ScriptedUiBackEnd, RecordsBoxesAndAnswersFromItsQueueThenByDefault)
{
    auto backEnd = std::make_shared<ScriptedUiBackEnd>();
    ScopedUiBackEnd scope(backEnd);
    // The application's name becomes the caption of boxes shown through AfxMessageBox, as checked
    // below.
    CWinApp app(L"Orvath test");
    // Only one answer is queued. The first box uses it up, the second falls back on its third
    // button, IDCANCEL, and the last on its only one.
    backEnd->QueueMessageBoxAnswer(IDNO);

    EXPECT_EQ(AfxMessageBox(L"first?", MB_YESNO), IDNO);
    EXPECT_EQ(AfxMessageBox(L"second?", MB_YESNOCANCEL | MB_DEFBUTTON3), IDCANCEL);
    EXPECT_EQ(MessageBox(nullptr, L"third", nullptr, MB_OK), IDOK);

    const auto messages = backEnd->GetMessages();
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_EQ(messages[0].text, L"first?");
    EXPECT_EQ(messages[0].caption, L"Orvath test");
    EXPECT_EQ(messages[0].type, MB_YESNO);
    EXPECT_EQ(messages[0].answer, IDNO);
    EXPECT_EQ(messages[1].answer, IDCANCEL);
    // MessageBox does not fall back on the application's name: a null caption is recorded as an
    // empty one.
    EXPECT_EQ(messages[2].caption, L"");
}

TEST(ScriptedUiBackEnd, BoxesFromManyThreadsAreAllRecorded)
{
    auto backEnd = std::make_shared<ScriptedUiBackEnd>();
    ScopedUiBackEnd scope(backEnd);
    // The workers set no back end of their own, so their boxes arrive here only because the
    // selection holds for the whole process and not for one thread.
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([] {
            for (int i = 0; i < 50; ++i)
                AfxMessageBox(L"from a worker");
        });
    // The threads must end before the scope does, or a late box would go to whichever back end is
    // selected next.
    for (std::thread& thread : threads)
        thread.join();
    // 8 threads with 50 boxes each make 400; a record made without locking could lose some of
    // them.
    EXPECT_EQ(backEnd->GetMessages().size(), 400u);
}

TEST(UiBackEndSelection, ScopedBackEndPutsThePreviousOneBack)
{
    auto outer = std::make_shared<ScriptedUiBackEnd>();
    auto inner = std::make_shared<ScriptedUiBackEnd>();
    ScopedUiBackEnd outerScope(outer);
    {
        ScopedUiBackEnd innerScope(inner);
        // The comparison is of pointers: the selected back end is the very object given to the
        // scope, not a copy.
        EXPECT_EQ(GetUiBackEnd(), inner);
        AfxMessageBox(L"inner");
    }
    EXPECT_EQ(GetUiBackEnd(), outer);
    AfxMessageBox(L"outer");
    EXPECT_EQ(inner->GetMessageTexts(), std::vector<std::wstring>{L"inner"});
    EXPECT_EQ(outer->GetMessageTexts(), std::vector<std::wstring>{L"outer"});
}

TEST(UiBackEndSelection, TheTerminalIsTheDefault)
{
    // A null pointer selects the default back end, whatever was selected before the test.
    ScopedUiBackEnd scope(nullptr);
    EXPECT_NE(std::dynamic_pointer_cast<TerminalUiBackEnd>(GetUiBackEnd()), nullptr);
}

TEST(TerminalUiBackEnd, WithoutInteractionABoxPrintsAndTakesTheDefault)
{
    // The waiting line would be a valid answer to the question, so only the position check at the
    // end shows that it was left alone.
    std::istringstream in("2\n");
    std::ostringstream out;
    TerminalUiBackEnd terminal(in, out, false);
    EXPECT_EQ(terminal.MessageBox(L"Save changes?", L"Orvath", MB_YESNO | MB_DEFBUTTON2), IDNO);
    EXPECT_EQ(terminal.MessageBox(L"\u7126\u70B9", L"", MB_OK), IDOK);
    // A caption is put before the text with a colon, and an empty caption leaves no trace. The
    // question prints the answer it took, while the OK box prints its text alone. The escapes are
    // the UTF-8 bytes of the two characters: U+7126 is E7 84 A6 and U+70B9 is E7 82 B9.
    EXPECT_EQ(out.str(), "Orvath: Save changes?\n-> " + CString(L"いいえ（既定の答え）").ToUtf8() +
                             "\n\xE7\x84\xA6\xE7\x82\xB9\n");
    EXPECT_EQ(in.tellg(), 0) << "nothing is read without interaction";
}

TEST(TerminalUiBackEnd, OnATerminalAQuestionTakesNumbersNamesAndEmptyLines)
{
    struct Case {
        const char* input;
        UINT type;
        int answer;
    };
    // Numbers count from 1 through the button set, so "2" with Yes, No and Cancel is No. Names are
    // taken in English without regard to case, as well as in the language shown. In the sixth case
    // 7 lies beyond the three buttons and "maybe" names none, so both are passed over until 3
    // gives Ignore.
    const Case cases[] = {
        {"2\n", MB_YESNOCANCEL, IDNO},
        {"cancel\n", MB_YESNOCANCEL, IDCANCEL},
        {"YES\n", MB_YESNO | MB_DEFBUTTON2, IDYES},
        {"\n", MB_YESNO | MB_DEFBUTTON2, IDNO},
        {"", MB_RETRYCANCEL, IDRETRY},                 // end of input: the default
        {"7\nmaybe\n3\n", MB_ABORTRETRYIGNORE, IDIGNORE},   // asked again until it fits
        {"try again\n", MB_CANCELTRYCONTINUE, IDTRYAGAIN},
        {"いいえ\n", MB_YESNO, IDNO},                   // the names shown are taken too
        {"キャンセル\n", MB_OKCANCEL, IDCANCEL},
    };
    for (const Case& c : cases) {
        std::istringstream in(c.input);
        std::ostringstream out;
        TerminalUiBackEnd terminal(in, out, true);
        EXPECT_EQ(terminal.MessageBox(L"Question", L"", c.type), c.answer) << c.input;
    }
}

TEST(TerminalUiBackEnd, AnOkBoxNeverWaitsForInput)
{
    // The line would fit the single button, yet it must stay unread: a box with nothing to decide
    // must not hold up the program or swallow input meant for a later question.
    std::istringstream in("1\n");
    std::ostringstream out;
    TerminalUiBackEnd terminal(in, out, true);
    EXPECT_EQ(terminal.MessageBox(L"Done", L"", MB_OK | MB_ICONINFORMATION), IDOK);
    EXPECT_EQ(in.tellg(), 0);
}

namespace {

// Builds the dialog most tests below share. Field 1 has a list of choices and starts on the third
// of them, 200; field 2 has none and so takes free text. Tests reach the fields by position,
// fields[0] and fields[1], while scripted answers use the ids 1 and 2.
UiDialogRequest ResolutionRequest()
{
    UiDialogRequest request;
    request.title = L"Healing";
    request.fields.push_back(UiDialogField{1, L"Resolution", L"200", {L"50", L"100", L"200", L"500", L"1000"}});
    request.fields.push_back(UiDialogField{2, L"Name", L"model", {}});
    return request;
}

} // namespace

TEST(TerminalUiBackEnd, OnATerminalADialogAsksEachFieldWithItsValueAsDefault)
{
    struct Case {
        const char* input;
        INT_PTR answer;
        const wchar_t* resolution;
        const wchar_t* name;
    };
    // Each line answers one prompt: the resolution, the name, then the buttons. "4" is the fourth
    // choice, 500, while "1000" is no position among five choices and is matched by its text. In
    // the fourth case 300 is neither a position nor a choice and 0 lies before the first, so the
    // question comes again until 2 gives 100; the empty line keeps the name, and the last 2 is
    // Cancel. In the last case 5 picks 1000 and the input ends at the name.
    const Case cases[] = {
        {"\n\n\n", IDOK, L"200", L"model"},              // everything kept
        {"4\nbody 1\nok\n", IDOK, L"500", L"body 1"},      // a choice by number, free text
        {"1000\n\n\n", IDOK, L"1000", L"model"},           // a choice by its text
        {"300\n0\n2\n\n2\n", IDCANCEL, L"100", L"model"},  // not choices: asked again; then Cancel
        {"5\n", IDCANCEL, L"1000", L"model"},              // end of input cancels
    };
    for (const Case& c : cases) {
        std::istringstream in(c.input);
        std::ostringstream out;
        TerminalUiBackEnd terminal(in, out, true);
        UiDialogRequest request = ResolutionRequest();
        EXPECT_EQ(terminal.RunModalDialog(request), c.answer) << c.input;
        // What was typed stays in the request even when the dialog is cancelled, as the 100 and
        // the 1000 of the last two cases show. The caller has to look at the answer before it uses
        // the values.
        EXPECT_EQ(request.fields[0].value, c.resolution) << c.input;
        EXPECT_EQ(request.fields[1].value, c.name) << c.input;
    }
}

// The dialog's other buttons are offered after OK and Cancel, numbered from
// 3; a press by number or caption answers with the button, the fields as
// typed. A text the dialog shows (read-only, no label) is printed as it is.
TEST(TerminalUiBackEnd, OnATerminalADialogOffersItsOtherButtons)
{
    struct Case {
        const char* input;
        INT_PTR answer;
        const wchar_t* resolution;
    };
    // The first two lines go to the two fields and the next to the buttons. "3" is the first
    // button after OK and Cancel, and the answer is its id, 1022, not its number. With three
    // buttons "5" fits none, and the empty line that follows takes the default, OK.
    const Case cases[] = {
        {"\n\n3\n", 1022, L"200"},
        {"4\n\nAbout...\n", 1022, L"500"},
        {"\n\n5\n\n", IDOK, L"200"},   // no such button: asked again
    };
    for (const Case& c : cases) {
        std::istringstream in(c.input);
        std::ostringstream out;
        TerminalUiBackEnd terminal(in, out, true);
        UiDialogRequest request = ResolutionRequest();
        request.buttons = {{1022, L"About..."}};
        // The last argument makes the field read-only: it is shown but takes no line of the input,
        // so the inputs above hold no answer for it.
        request.fields.push_back(UiDialogField{2080, L"", L"Orvath Version 1.0.0.0", {}, true});
        EXPECT_EQ(terminal.RunModalDialog(request), c.answer) << c.input;
        EXPECT_EQ(request.fields[0].value, c.resolution) << c.input;
        // The number in brackets is what an empty line chooses, here OK.
        EXPECT_NE(out.str().find(CString(L"1) OK  2) キャンセル  3) About...  [1]: ").ToUtf8()), std::string::npos)
            << out.str();
        // The Enter a user types is echoed by the terminal and is not part of this stream, so the
        // text follows directly on the prompt before it. The match proves that no label or other
        // decoration stands in front of it.
        EXPECT_NE(out.str().find("]: Orvath Version 1.0.0.0\n"), std::string::npos) << out.str();
    }
}

// Back in a dialog after one of its push buttons (an about box shown and
// closed), the user is where the button was: the buttons are asked again,
// the values shown as they stand, so that "1" is OK and not the first choice
// of the first field.
TEST(TerminalUiBackEnd, AfterAPushButtonTheDialogAsksItsButtonsAgainNotItsFields)
{
    struct Case {
        const char* input;
        INT_PTR answer;
    };
    // Each input holds just the answer to the buttons. If the fields were asked first, "2" would
    // set the resolution to 100 instead of cancelling. The end of the input cancels here as well.
    const Case cases[] = {
        {"1\n", IDOK},
        {"\n", IDOK},
        {"2\n", IDCANCEL},
        {"3\n", 1022},
        {"", IDCANCEL},
    };
    for (const Case& c : cases) {
        std::istringstream in(c.input);
        std::ostringstream out;
        TerminalUiBackEnd terminal(in, out, true);
        UiDialogRequest request = ResolutionRequest();
        request.buttons = {{1022, L"About..."}};
        // Set by the caller when it shows the dialog again after a push button; the same request
        // without it would start with the first field.
        request.afterButton = true;
        EXPECT_EQ(terminal.RunModalDialog(request), c.answer) << c.input;
        EXPECT_EQ(request.fields[0].value, L"200") << c.input;
        // "Resolution [" would begin a question with its default in brackets, while "Resolution =
        // 200" only shows the value.
        EXPECT_EQ(out.str().find("Resolution ["), std::string::npos) << out.str();
        EXPECT_NE(out.str().find("Resolution = 200\n"), std::string::npos) << out.str();
        EXPECT_NE(out.str().find(CString(L"1) OK  2) キャンセル  3) About...  [1]: ").ToUtf8()), std::string::npos) << out.str();
    }
}

// A dialog without a Cancel button (an about box) offers OK alone: "2" or
// "Cancel" is not an answer there. The end of the input still closes it.
TEST(TerminalUiBackEnd, ADialogWithoutCancelOffersOkAlone)
{
    struct Case {
        const char* input;
        INT_PTR answer;
        bool refused;
    };
    // In the third case "2" is refused and the empty line then takes OK. The last case answers
    // IDCANCEL although no such button is offered, so a caller must be ready for it even from a
    // dialog that has only OK.
    const Case cases[] = {
        {"\n", IDOK, false},
        {"1\n", IDOK, false},
        {"2\n\n", IDOK, true},
        {"cancel\nok\n", IDOK, true},
        {"", IDCANCEL, false},
    };
    for (const Case& c : cases) {
        std::istringstream in(c.input);
        std::ostringstream out;
        TerminalUiBackEnd terminal(in, out, true);
        UiDialogRequest request;
        request.title = L"About";
        request.fields.push_back(UiDialogField{2080, L"", L"Orvath Version 1.0.0.0", {}, true});
        request.cancelOffered = false;
        EXPECT_EQ(terminal.RunModalDialog(request), c.answer) << c.input;
        EXPECT_NE(out.str().find("1) OK  [1]: "), std::string::npos) << out.str();
        EXPECT_EQ(out.str().find("Cancel"), std::string::npos) << out.str();
        // The text looked for is the message for an answer that cannot be chosen. It has to appear
        // in the two cases with a wrong line and in no other.
        EXPECT_EQ(out.str().find("は選べません") != std::string::npos,
                  c.refused)
            << out.str();
    }
}

// The end of the input (Ctrl-D) at a prompt ends the prompt's line: what
// the program prints next starts on a line of its own.
TEST(TerminalUiBackEnd, TheEndOfTheInputAtAPromptEndsItsLine)
{
    // One entry for each kind of prompt: a field, the buttons alone, a message box, a folder and a
    // file. The answers are dropped, because only the last character printed matters here.
    const std::function<void(TerminalUiBackEnd&)> prompts[] = {
        [](TerminalUiBackEnd& t) { UiDialogRequest r = ResolutionRequest(); t.RunModalDialog(r); },
        [](TerminalUiBackEnd& t) { UiDialogRequest r = ResolutionRequest(); r.afterButton = true; t.RunModalDialog(r); },
        [](TerminalUiBackEnd& t) { t.MessageBox(L"Question", L"", MB_YESNO); },
        [](TerminalUiBackEnd& t) { UiFolderRequest r; t.BrowseForFolder(r); },
        [](TerminalUiBackEnd& t) { UiFileRequest r; t.ChooseFile(r); },
    };
    for (const auto& prompt : prompts) {
        // An empty stream is at its end from the first read, so each prompt meets the end at its
        // first question.
        std::istringstream in;
        std::ostringstream out;
        TerminalUiBackEnd terminal(in, out, true);
        prompt(terminal);
        const std::string shown = out.str();
        // back() is undefined on an empty string, so the test has to stop here if nothing was
        // printed.
        ASSERT_FALSE(shown.empty());
        EXPECT_EQ(shown.back(), '\n') << "[" << shown << "]";
    }
}

TEST(TerminalUiBackEnd, WithoutInteractionADialogKeepsItsValuesAndCancelsWhenThoseAreRefused)
{
    std::istringstream in;
    std::ostringstream out;
    TerminalUiBackEnd terminal(in, out, false);
    UiDialogRequest request = ResolutionRequest();
    EXPECT_EQ(terminal.RunModalDialog(request), IDOK);
    EXPECT_EQ(request.fields[0].value, L"200");
    // A later attempt means the caller refused the values of the one before. With nobody to change
    // them, OK again would bring the same refusal without end, so the terminal cancels.
    request.attempt = 1;
    EXPECT_EQ(terminal.RunModalDialog(request), IDCANCEL);
    EXPECT_NE(out.str().find("Resolution = 200"), std::string::npos);
    // What the user reads is in the program's language.
    EXPECT_NE(out.str().find(CString(L"-> OK（値はそのまま）\n").ToUtf8()), std::string::npos) << out.str();
    EXPECT_NE(out.str().find(CString(L"-> 値が受け付けられなかったため取り消しました\n").ToUtf8()), std::string::npos);
}

// A list is asked for in the program's language; an empty line keeps the
// selection.
TEST(TerminalUiBackEnd, OnATerminalAListAsksForRowsInTheProgramsLanguage)
{
    // The first empty line answers the list and the second the buttons.
    std::istringstream in("\n\n");
    std::ostringstream out;
    TerminalUiBackEnd terminal(in, out, true);
    UiDialogRequest request;
    request.title = L"Series";
    UiDialogList list;
    list.columns = {L"Name"};
    list.rows = {{L"a"}, {L"b"}};
    // Selected rows are positions counted from 0, so this is the row "b"; the numbers a user types
    // are a separate matter.
    list.selected = {1};
    list.multiSelect = true;
    list.sortable = true;
    request.fields.push_back(UiDialogField{7, L"Rows", L"", {}, false, list});
    EXPECT_EQ(terminal.RunModalDialog(request), IDOK);
    EXPECT_EQ(request.fields[0].list->selected, std::vector<size_t>{1});
    // The prompt names both ways to answer, row numbers with ranges and a column to sort by, and
    // shows in brackets that an empty line keeps things as they are.
    EXPECT_NE(out.str().find(CString(L"選ぶ行（例: 1,3-5）、s<列の番号> で並べ替え [そのまま]: ").ToUtf8()),
              std::string::npos)
        << out.str();
}

TEST(TerminalUiBackEnd, WithoutInteractionProgressPrintsATenthOfTheWayAtATime)
{
    std::istringstream in;
    std::ostringstream out;
    TerminalUiBackEnd terminal(in, out, false);
    {
        // The display is closed at the end of the block, so the lines read afterwards include
        // anything it prints on closing.
        auto progress = terminal.OpenProgress(L"Voxelize", false);
        for (int percent = 0; percent <= 100; ++percent)
            progress->Update(L"slices", percent, 0.5);
        EXPECT_FALSE(progress->IsStopRequested());
    }
    std::istringstream lines(out.str());
    std::vector<std::string> printed;
    for (std::string line; std::getline(lines, line);)
        printed.push_back(line);
    // 101 updates leave 11 lines: 0, 10 and so on up to 100 percent. The updates in between print
    // nothing, because neither the tenth nor the time moves on.
    ASSERT_EQ(printed.size(), 11u);
    EXPECT_EQ(printed.front(), "Voxelize: slices [--------------------]   0% 0.5 s");
    // The bar is 20 characters wide, so 50 percent fills 10 of them. The number is padded to three
    // places, which keeps the lines aligned.
    EXPECT_EQ(printed[5], "Voxelize: slices [##########----------]  50% 0.5 s");
    EXPECT_EQ(printed.back(), "Voxelize: slices [####################] 100% 0.5 s");
}

// Without a terminal a display that does not move (a bar of unknown length,
// or a long tenth of the way) is printed again every 5 seconds, so a log
// shows the time going on.
TEST(TerminalUiBackEnd, WithoutInteractionAStillDisplayIsPrintedAgainEveryFiveSeconds)
{
    // A negative percentage stands for a length that is not known; 40 stands for a known one that
    // stays within its tenth.
    for (const double percent : {-1.0, 40.0}) {
        std::istringstream in;
        std::ostringstream out;
        TerminalUiBackEnd terminal(in, out, false);
        {
            auto progress = terminal.OpenProgress(L"Check", false);
            // The time is the caller's argument and not a clock, so the test need not wait. The
            // first update prints, and 5.0 is the next one 5 seconds later. From there 9.9 is only
            // 4.9 seconds on, so 10.1 prints, and 12.0 comes too soon again: three lines.
            for (const double seconds : {0.0, 1.0, 4.9, 5.0, 6.0, 9.9, 10.1, 12.0})
                progress->Update(L"result", percent, seconds);
        }
        std::istringstream lines(out.str());
        std::vector<std::string> printed;
        for (std::string line; std::getline(lines, line);)
            printed.push_back(line);
        ASSERT_EQ(printed.size(), 3u) << percent << "\n" << out.str();
        EXPECT_NE(printed[0].find(" 0.0 s"), std::string::npos) << printed[0];
        EXPECT_NE(printed[1].find(" 5.0 s"), std::string::npos) << printed[1];
        EXPECT_NE(printed[2].find(" 10.1 s"), std::string::npos) << printed[2];
    }
}

TEST(TerminalUiBackEnd, CtrlCIsTheStopButtonWhileADisplayWithOneIsOpen)
{
    std::istringstream in;
    std::ostringstream out;
    TerminalUiBackEnd terminal(in, out, false);
    // The handling is read before any display opens, to compare with what is left after both have
    // closed.
    struct sigaction before = {};
    sigaction(SIGINT, nullptr, &before);
    {
        auto withStop = terminal.OpenProgress(L"Polygonize", true);
        auto withoutStop = terminal.OpenProgress(L"Analyse", false);
        EXPECT_FALSE(withStop->IsStopRequested());
        // raise returns only after the handler has run in this thread, so the request can be
        // checked at once. Under the default handling the signal would end the whole test program.
        std::raise(SIGINT);
        EXPECT_TRUE(withStop->IsStopRequested());
        // A display opened without a Stop button reports no request, even though the signal came
        // while it was open.
        EXPECT_FALSE(withoutStop->IsStopRequested());
    }
    struct sigaction after = {};
    sigaction(SIGINT, nullptr, &after);
    EXPECT_EQ(after.sa_handler, before.sa_handler) << "the previous SIGINT handling is back";
}

// A process started with SIGINT ignored (a background job of a script) is
// not stopped by it: a display with a Stop button leaves it ignored.
TEST(TerminalUiBackEnd, ASigintIgnoredAtTheStartStaysIgnored)
{
    std::istringstream in;
    std::ostringstream out;
    TerminalUiBackEnd terminal(in, out, false);
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    struct sigaction before = {};
    // Sets the signal to ignored and keeps the earlier handling, so that the end of the test can
    // put it back.
    sigaction(SIGINT, &ignore, &before);
    {
        auto withStop = terminal.OpenProgress(L"Polygonize", true);
        struct sigaction during = {};
        sigaction(SIGINT, nullptr, &during);
        EXPECT_EQ(during.sa_handler, SIG_IGN);
        // This has no effect while the signal is ignored; a display that had put in its own
        // handler would report a stop here.
        std::raise(SIGINT);
        EXPECT_FALSE(withStop->IsStopRequested());
    }
    struct sigaction after = {};
    // One call does two things: it restores the handling from before the test and hands out the
    // one the closed display left, which must still be the ignoring one.
    sigaction(SIGINT, &before, &after);
    EXPECT_EQ(after.sa_handler, SIG_IGN);
}

TEST(ScriptedUiBackEnd, DialogAnswersReplaceValuesAndCheckTheScript)
{
    ScriptedUiBackEnd backEnd;
    // Answers are used in the order queued, one for each dialog. Values belong to field ids: the
    // first sets both fields, the second is a Cancel whose value must be dropped, the third names
    // a field that is not there, and the fourth a text that is not among the choices.
    backEnd.QueueDialogAnswer(IDOK, {{1, L"1000"}, {2, L"renamed"}});
    backEnd.QueueDialogAnswer(IDCANCEL, {{2, L"ignored"}});
    backEnd.QueueDialogAnswer(IDOK, {{3, L"x"}});
    backEnd.QueueDialogAnswer(IDOK, {{1, L"300"}});

    UiDialogRequest request = ResolutionRequest();
    EXPECT_EQ(backEnd.RunModalDialog(request), IDOK);
    EXPECT_EQ(request.fields[0].value, L"1000");
    EXPECT_EQ(request.fields[1].value, L"renamed");
    EXPECT_EQ(backEnd.RunModalDialog(request), IDCANCEL);
    EXPECT_EQ(request.fields[1].value, L"renamed") << "a cancelled dialog keeps its values";
    // A script that does not fit the dialog throws instead of being passed over, so a test with a
    // wrong id or value fails where it goes wrong.
    EXPECT_THROW(backEnd.RunModalDialog(request), std::logic_error) << "no field 3";
    EXPECT_THROW(backEnd.RunModalDialog(request), std::logic_error) << "300 is not a choice";

    // The queue is empty by now, so the default applies: OK at the first attempt and Cancel at a
    // later one, as with the terminal that may not ask.
    UiDialogRequest unscripted = ResolutionRequest();
    EXPECT_EQ(backEnd.RunModalDialog(unscripted), IDOK);
    unscripted.attempt = 1;
    EXPECT_EQ(backEnd.RunModalDialog(unscripted), IDCANCEL);

    const auto dialogs = backEnd.GetDialogs();
    // Two scripted dialogs and two by default are recorded; the two that threw are not.
    ASSERT_EQ(dialogs.size(), 4u);
    // The first dialog changed this value to 1000 in the request, so the record must be a copy
    // made before the answer was applied.
    EXPECT_EQ(dialogs[0].request.fields[0].value, L"200") << "recorded as presented";
    EXPECT_EQ(dialogs[1].answer, IDCANCEL);
}

TEST(ScriptedUiBackEnd, ProgressDisplaysAreRecordedAndStopOnRequest)
{
    ScriptedUiBackEnd backEnd;
    {
        auto progress = backEnd.OpenProgress(L"Load", true);
        auto silent = backEnd.OpenProgress(L"Analyse", false);
        progress->Update(L"reading", 10.0, 0.1);
        progress->Update(L"reading", 60.0, 0.2);
        EXPECT_FALSE(progress->IsStopRequested());
        // The stop goes to the back end and not to one display, yet only the display opened with a
        // Stop button reports it.
        backEnd.RequestStop();
        EXPECT_TRUE(progress->IsStopRequested());
        EXPECT_FALSE(silent->IsStopRequested());
        // Displays are recorded in the order they were opened, and the record can be read while
        // they are still open.
        EXPECT_FALSE(backEnd.GetProgressDisplays()[0].closed);
    }
    const auto displays = backEnd.GetProgressDisplays();
    ASSERT_EQ(displays.size(), 2u);
    EXPECT_EQ(displays[0].title, L"Load");
    // Each update is kept as it came; the thinning out by tenths and seconds belongs to the
    // terminal.
    EXPECT_EQ(displays[0].percents, (std::vector<double>{10.0, 60.0}));
    EXPECT_TRUE(displays[0].closed);
    // The second display is recorded and closed although it had no updates at all.
    EXPECT_TRUE(displays[1].closed);
}

// A dialog's change handler may show a box, as a handler that refuses a value
// does (on Windows a kill-focus handler may): each back end shows it and
// goes on with the dialog instead of waiting for its own lock for ever.
TEST(UiBackEnds, ADialogsChangeHandlerMayShowABox)
{
    // The handler keeps a reference to the back end, so a request made here must not be run after
    // that back end is gone.
    const auto refusingRequest = [](UiBackEnd& backEnd) {
        UiDialogRequest request = ResolutionRequest();
        request.onChange = [&backEnd](UiDialogRequest&, int) {
            backEnd.MessageBox(L"Please enter a number.", L"", MB_OK | MB_ICONEXCLAMATION);
        };
        return request;
    };
    // A back end that waited for its own lock would hang the whole run; the watchdog sets 30
    // seconds as the bound for each guarded block.
    VyTest::HangWatchdog watchdog(std::chrono::seconds(30));

    ScriptedUiBackEnd scripted;
    scripted.QueueDialogAnswer(IDOK, {{2, L"renamed"}});
    UiDialogRequest request = refusingRequest(scripted);
    {
        const auto running = watchdog.Start("scripted back end");
        EXPECT_EQ(scripted.RunModalDialog(request), IDOK);
    }
    // Exactly one box: the script changes only field 2, so the handler runs once and not for the
    // field left alone.
    EXPECT_EQ(scripted.GetMessageTexts(), std::vector<std::wstring>{L"Please enter a number."});

    // The empty line keeps the resolution, the second line changes the name, which calls the
    // handler, and the third presses OK.
    std::istringstream in("\nrenamed\nok\n");
    std::ostringstream out;
    TerminalUiBackEnd terminal(in, out, true);
    // A new request is needed, because the handler of the first one shows its box on the scripted
    // back end.
    request = refusingRequest(terminal);
    {
        const auto running = watchdog.Start("terminal back end");
        EXPECT_EQ(terminal.RunModalDialog(request), IDOK);
    }
    EXPECT_NE(out.str().find("Please enter a number."), std::string::npos) << out.str();
}
