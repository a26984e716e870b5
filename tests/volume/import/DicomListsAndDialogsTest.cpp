// The converter's list files and the DICOM selection dialogs.
#include "platform/win32/MessageBox.h"
#include "platform/win32/ScriptedUiBackEnd.h"
#include "tests/volume/import/VolumeTestSupport.h"
#include "volume/import/DicomDialogs.h"
#include "volume/import/DicomStrings.h"
#include "volume/import/SdxWrapper.h"

#include "core/base/StringUtil.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace VyDicom;
using Action = ScriptedUiBackEnd::ListAction;
using VolumeTest::Folder;

namespace {

// A reader row keeps the empty field behind a trailing comma, and blank lines make no row: the
// first file gives two rows of three fields, with the comma inside the quotes kept as text.
TEST(ConverterLists, ReadRowsWithQuotedCommasAndRefuseRaggedOnes)
{
    Folder folder;
    std::vector<CsvRow> rows;
    ASSERT_TRUE(ReadCsvTable(folder.Write("a.txt", "A,B,\r\n\r\n1,\"x, y\",\r\n"), rows));
    EXPECT_EQ(rows, (std::vector<CsvRow>{{L"A", L"B", L""}, {L"1", L"x, y", L""}}));
    rows.clear();
    EXPECT_TRUE(ReadCsvTable(folder.Write("b.txt", "A,B\n"), rows));
    EXPECT_EQ(rows.size(), 1u);
    // Three refused inputs: an empty file, a row of three fields below a header of two, and a file
    // of blank lines. A header without data rows, as above, still reads.
    for (const char* bad : {"", "A,B\n1,2\n1,2,3\n", "\n\n"}) {
        rows.clear();
        EXPECT_FALSE(ReadCsvTable(folder.Write("c.txt", bad), rows)) << bad;
    }
    rows.clear();
    EXPECT_FALSE(ReadCsvTable(folder.Wide("missing.txt"), rows));
}

// The text is taken as hex numbers between percent signs. 1f needs no sign to become one byte,
// while ABC would be 2748, more than a byte holds, and stays text. A 0x prefix or a leading blank
// is accepted, empty pieces add nothing, and %FF and %-1 come back unchanged.
TEST(PatientFields, DecodePercentHexBytesOrKeepTheText)
{
    const std::pair<const char*, const char*> cases[] = {
        {"%41%42%43", "ABC"}, {"ABC", "ABC"}, {"Z1", "Z1"}, {"%FF", "%FF"}, {"1f", "\x1f"},
        {"%%%", ""},          {"%0x41", "A"}, {"%-1", "%-1"}, {"% 41%42", "AB"},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(DecodePercentHex(text), expected) << text;
}

// GoogleTest builds a new fixture for each test, so queued answers, recorded dialogs and messages
// don't carry over. The order of the members matters: scope is initialised from backEnd, which
// must therefore be declared first.
struct DialogFixture : ::testing::Test
{
    std::shared_ptr<ScriptedUiBackEnd> backEnd = std::make_shared<ScriptedUiBackEnd>();
    ScopedUiBackEnd scope{backEnd};
};

using GroupDialog = DialogFixture;

// Patient fields as Japanese equipment writes them: without a declared
// character set, in the Japanese code page (Shift_JIS); UTF-8 (what the
// converter makes of a declared set) and ASCII as they are.
TEST_F(GroupDialog, ShowsJapanesePatientNamesInTheJapaneseCodePageAndUtf8AsUtf8)
{
    const CsvRow header = {L"GroupNumber", L"PatientName", L"PatientID", L""};
    const std::vector<CsvRow> rows = {
        {L"1", L"%83%65%83%58%83%67", L"%8E%52%93%63", L""},   // テスト, 山田 in Shift_JIS
        {L"2", L"%E3%83%86%E3%82%B9%E3%83%88", L"%41%42", L""},   // テスト in UTF-8, AB
        {L"3", L"%83", L"ABC", L""},   // valid in neither: the byte is kept
    };
    // Answers are queued before DoModal, which takes them from the back end instead of waiting for
    // a user.
    backEnd->QueueDialogAnswer(IDOK);
    SelectDicomGroupDialog dialog(header, rows);
    ASSERT_EQ(dialog.DoModal(), IDOK);
    const auto dialogs = backEnd->GetDialogs();
    // The reference points into the local dialogs, which has to stay in scope as long as list is
    // read.
    const UiDialogList& list = *dialogs.front().request.fields.front().list;
    // Six Shift_JIS bytes in the first row and nine UTF-8 bytes in the second must end as the same
    // three characters.
    EXPECT_EQ(list.rows[0][1], L"\u30C6\u30B9\u30C8");
    EXPECT_EQ(list.rows[0][2], L"\u5C71\u7530");
    EXPECT_EQ(list.rows[1][1], L"\u30C6\u30B9\u30C8");
    EXPECT_EQ(list.rows[1][2], L"AB");
    // 0x83 alone is a Shift_JIS lead byte without its second byte and a UTF-8 continuation byte
    // without a start. Converting the shown text back must give the same byte, so nothing was
    // replaced or dropped.
    EXPECT_EQ(ConvertToMultiByte(list.rows[2][1]), "\x83");
    EXPECT_EQ(list.rows[2][2], L"ABC");
}

TEST_F(GroupDialog, ShowsDecodedPatientsAndReturnsTheSelectedGroupNumber)
{
    const CsvRow header = {L"GroupNumber", L"PatientName", L"", L""};
    const std::vector<CsvRow> rows = {{L"7", L"%41%42", L"x", L""}, {L"9", L"%43", L"y", L""}};
    // Row indexes count from 0, so {1} picks the second row, whose GroupNumber is 9.
    backEnd->QueueDialogAnswer(IDOK, {}, {Action::Select(SelectDicomGroupDialog::IDC_GROUP_LIST, {1})});
    SelectDicomGroupDialog dialog(header, rows);
    ASSERT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(dialog.GetSelectedGroup(), 9);
    const auto dialogs = backEnd->GetDialogs();
    // The request holds the list as it was before the scripted actions ran, which is why its
    // selection is still row 0 although the script picks row 1.
    const UiDialogList& list = *dialogs.front().request.fields.front().list;
    // Columns with an empty header cell get the title unknown, the one made by the trailing comma
    // included.
    EXPECT_EQ(list.columns, (std::vector<std::wstring>{L"GroupNumber", L"PatientName", L"unknown", L"unknown"}));
    EXPECT_EQ(list.rows[0][1], L"AB");
    EXPECT_EQ(list.selected, (std::vector<size_t>{0}));   // the first row is selected at first
    EXPECT_FALSE(list.multiSelect);
}

TEST_F(GroupDialog, KeepsTheDialogOpenWithoutASelectionOrAGroupColumn)
{
    // The dialog keeps references to the lists: they live as long as it.
    const std::vector<CsvRow> rows = {{L"1", L""}};
    const std::vector<CsvRow> wordRows = {{L"x1", L""}};
    const CsvRow header = {L"GroupNumber", L""};
    const CsvRow otherHeader = {L"Group", L""};
    // An OK that is refused leaves the dialog open and uses up one answer, so each case here
    // queues a cancel behind it to end DoModal. The IDCANCEL result thus shows that the OK before
    // it did not close the dialog.
    backEnd->QueueDialogAnswer(IDOK, {}, {Action::Select(SelectDicomGroupDialog::IDC_GROUP_LIST, {})});
    backEnd->QueueDialogAnswer(IDCANCEL);
    SelectDicomGroupDialog noSelection(header, rows);
    EXPECT_EQ(noSelection.DoModal(), IDCANCEL);
    // No selection action is needed here: the first row is selected from the start, so what stops
    // this OK is the header without a GroupNumber column.
    backEnd->QueueDialogAnswer(IDOK);
    backEnd->QueueDialogAnswer(IDCANCEL);
    SelectDicomGroupDialog noColumn(otherHeader, rows);
    EXPECT_EQ(noColumn.DoModal(), IDCANCEL);
    backEnd->QueueDialogAnswer(IDOK);
    backEnd->QueueDialogAnswer(IDCANCEL);
    SelectDicomGroupDialog notANumber(header, wordRows);
    EXPECT_EQ(notANumber.DoModal(), IDCANCEL);
    // x1 is no number, so the selected group stays -1 and the message is the same as for a missing
    // column.
    EXPECT_EQ(notANumber.GetSelectedGroup(), -1);
    // One message for each refused OK, in the order of the three dialogs; the cancels add none.
    EXPECT_EQ(backEnd->GetMessageTexts(),
              (std::vector<std::wstring>{Vy::LoadResourceString(IDS_GROUP_NOT_SELECTED),
                                         Vy::LoadResourceString(IDS_GROUP_NOT_FOUND),
                                         Vy::LoadResourceString(IDS_GROUP_NOT_FOUND)}));
}

using AcquisitionTimeDialog = DialogFixture;

const CsvRow kTimeHeader = {L"ImageNumber", L"AcquisitionTime", L"SliceLocation", L""};
// The rows are out of order in every column, so that sorting by time, sorting by location and not
// sorting each give a different sequence of image numbers.
const std::vector<CsvRow> kTimeRows = {{L"12", L"10:05", L"10", L""},
                                       {L"3", L"9:30", L"9", L""},
                                       {L"7", L"11:00", L"nan", L""},
                                       {L"5", L"9:45", L"-2", L""}};

TEST_F(AcquisitionTimeDialog, NeedsTwoRowsBeforeOKAndReturnsTheirNumbersInShownOrder)
{
    backEnd->QueueDialogAnswer(IDOK);   // one row selected: OK does nothing
    backEnd->QueueDialogAnswer(IDOK, {}, {Action::Select(SelectDICOMAcquisitionTimeDialog::IDC_TIME_LIST, {0, 1, 2})});
    SelectDICOMAcquisitionTimeDialog dialog(kTimeHeader, kTimeRows);
    ASSERT_EQ(dialog.DoModal(), IDOK);
    const auto dialogs = backEnd->GetDialogs();
    // One DoModal leaves two records, because the OK without effect is followed by a second round
    // with the next answer.
    ASSERT_EQ(dialogs.size(), 2u);
    EXPECT_FALSE(dialogs[0].request.okEnabled);
    EXPECT_TRUE(dialogs[1].answered.okEnabled);
    // The numbers follow the rows from top to bottom and are not sorted by value: 12, 3, 7.
    EXPECT_EQ(dialog.GetSelectedImageNumbers(), (std::vector<int>{12, 3, 7}));
}

TEST_F(AcquisitionTimeDialog, SortsTimesAsTextAndOtherColumnsAsNumbersWithNotANumberLast)
{
    const int list = SelectDICOMAcquisitionTimeDialog::IDC_TIME_LIST;
    // The image number is unique in these rows, so the first column alone tells the order after a
    // sort.
    const auto firstColumn = [&](const UiDialogRequest& request) {
        std::vector<std::wstring> column;
        for (const auto& row : request.fields.front().list->rows)
            column.push_back(row[0]);
        return column;
    };
    backEnd->QueueDialogAnswer(IDCANCEL, {}, {Action::ClickColumn(list, 1)});
    SelectDICOMAcquisitionTimeDialog byTime(kTimeHeader, kTimeRows);
    byTime.DoModal();
    // Compared as text, 10:05 and 11:00 come before 9:30 and 9:45 because the character 1 sorts
    // before 9.
    EXPECT_EQ(firstColumn(backEnd->GetDialogs().back().answered), (std::vector<std::wstring>{L"12", L"7", L"3", L"5"}));

    backEnd->QueueDialogAnswer(IDCANCEL, {}, {Action::ClickColumn(list, 2)});
    SelectDICOMAcquisitionTimeDialog byLocation(kTimeHeader, kTimeRows);
    byLocation.DoModal();
    // Compared as numbers, the order is -2, 9, 10 and then nan; as text, 10 would come before 9.
    EXPECT_EQ(firstColumn(backEnd->GetDialogs().back().answered), (std::vector<std::wstring>{L"5", L"3", L"12", L"7"}));

    // A second click on the same column reverses the order. The actions run in sequence, so the
    // selection {0, 3} refers to the rows as sorted by then.
    backEnd->QueueDialogAnswer(IDOK, {}, {Action::ClickColumn(list, 2), Action::ClickColumn(list, 2),
                                          Action::Select(list, {0, 3})});
    SelectDICOMAcquisitionTimeDialog descending(kTimeHeader, kTimeRows);
    ASSERT_EQ(descending.DoModal(), IDOK);
    // The whole order is reversed, which brings the nan row 7 to the top; rows 0 and 3 are then
    // images 7 and 5.
    EXPECT_EQ(firstColumn(backEnd->GetDialogs().back().answered), (std::vector<std::wstring>{L"7", L"12", L"3", L"5"}));
    EXPECT_EQ(descending.GetSelectedImageNumbers(), (std::vector<int>{7, 5}));
}

TEST(AcquisitionTimeSort, IsAStrictWeakOrderWithNotANumberPresent)
{
    // Many rows with not-a-number among them: an order that is no strict weak
    // order breaks the sort (out-of-range reads or a result that is not sorted).
    CsvRow header = {L"ImageNumber", L"AcquisitionTime", L"Value", L""};
    std::vector<CsvRow> rows;
    // Every third row is nan; the others hold numbers from 0 to 100 in scattered order, some of
    // them twice: rows 2 and 103 both get 74. The sort thus meets ties as well as nan.
    for (int i = 0; i < 200; ++i)
        rows.push_back({std::to_wstring(i), L"t", i % 3 == 0 ? L"nan" : std::to_wstring((i * 37) % 101), L""});
    auto backEnd = std::make_shared<ScriptedUiBackEnd>();
    ScopedUiBackEnd scope(backEnd);
    backEnd->QueueDialogAnswer(IDCANCEL, {}, {Action::ClickColumn(SelectDICOMAcquisitionTimeDialog::IDC_TIME_LIST, 2)});
    SelectDICOMAcquisitionTimeDialog dialog(header, rows);
    dialog.DoModal();
    const auto dialogs = backEnd->GetDialogs();
    const auto& shown = dialogs.back().answered.fields.front().list->rows;
    ASSERT_EQ(shown.size(), rows.size());
    // Starts below the smallest possible value, 0, so the first number passes the comparison.
    double previous = -1.0;
    bool inNan = false;
    for (const auto& row : shown) {
        const double value = std::wcstod(row[2].c_str(), nullptr);
        // A nan would fail the comparison with previous, so it is noted and skipped; from then on
        // a number is an error.
        if (std::isnan(value)) {
            inNan = true;
            continue;
        }
        EXPECT_FALSE(inNan) << "a number after not-a-number";
        EXPECT_GE(value, previous);
        previous = value;
    }
}

using FacetOptions = DialogFixture;

TEST_F(FacetOptions, RangeChecksKeepTheDialogOpenAndResetRestoresTheDefaults)
{
    // The three answers go to one open dialog. 20000 is refused as threshold, then -1 as sigma,
    // and the third answer passes.
    backEnd->QueueDialogAnswer(IDOK, {{GenerateFacetOptionDialog::IDC_THRESHOLD, L"20000"}});
    backEnd->QueueDialogAnswer(IDOK, {{GenerateFacetOptionDialog::IDC_THRESHOLD, L"300"},
                                      {GenerateFacetOptionDialog::IDC_GAUSSIAN_SIGMA, L"-1"}});
    backEnd->QueueDialogAnswer(IDOK, {{GenerateFacetOptionDialog::IDC_GAUSSIAN_SIGMA, L"1.5"},
                                      {GenerateFacetOptionDialog::IDC_XY_RESOLUTION, L"0.5"}});
    GenerateFacetOptionDialog dialog;
    dialog.m_strTitle = L"Options";
    ASSERT_EQ(dialog.DoModal(), IDOK);
    double xy, z, sigma;
    int threshold;
    dialog.GetValue(xy, z, threshold, sigma);
    // The third answer does not set the threshold: 300 was entered in the refused second round and
    // is kept while the dialog stays open.
    EXPECT_EQ(threshold, 300);
    EXPECT_DOUBLE_EQ(sigma, 1.5);
    EXPECT_DOUBLE_EQ(xy, 0.5);
    EXPECT_EQ(backEnd->GetDialogs().front().request.title, L"Options");
    EXPECT_EQ(backEnd->GetMessageTexts().size(), 2u);
    // Called directly after the dialog has closed; GetValue then reports the defaults in place of
    // the accepted 300 and 1.5.
    dialog.OnBnClickedSetDefaultValueButton();
    dialog.GetValue(xy, z, threshold, sigma);
    EXPECT_EQ(threshold, 1000);
    EXPECT_DOUBLE_EQ(sigma, 0.0);
}

} // namespace
