// The command sweep: every entry of the program's command tables
// (SweepCommands.h) on every odd model of SweepModels.h, with every dialog
// answered by each answer of SweepUi.h, run through the main frame as a user
// runs it (the item's update handler first: a disabled item is not run).
//
// A run is one case: command, model, answer. The whole case (the model
// built, the update handler, the command, the checks after it) runs under a
// bound (HangWatchdog.h): a case that does not end is named and the program
// ends; a crash names its case too. What a run must end with is listed in
// SweepSession.h, which runs it. Besides, every entry of the tables must run on some model (the update
// handler enables it): EveryEntryRunsOnSomeModel.
//
// The answers other than the defaults are tried only where they can differ:
// numbers (typical ones, 0, -1, huge and nan) only for a command whose
// dialogs hold a number field ("nan" also one field at a time on some
// models), Cancel only for one that asks anything, each further kind of file
// only for a command whose file dialog offers it, to open or to save, and a
// broken file before the good one for a dialog that takes several
// (FurtherPlays). The large mesh goes only to the commands that
// read meshes.
//
// One test per model and group of entries, so that CTest runs them side by
// side. Within a test the program stays open; each run starts from a new
// document with the model read into it (SweepSession), unless the run before
// changed nothing. ORVATH_SWEEP_LOG=1 prints the table of cases with their
// messages and times; ORVATH_SWEEP_COMMAND=<class> runs one command only.
#include "tests/app/shell/sweep/SweepSession.h"
#include "tests/support/HangWatchdog.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace SweepTest;

struct SweepCase
{
    OddModel model;
    Group group;
};

void PrintTo(const SweepCase& c, std::ostream* out) { *out << c.model.name << " " << GroupName(c.group); }

std::vector<SweepCase> SweepCases()
{
    std::vector<SweepCase> cases;
    for (Group group : {Group::MeshView, Group::BrepView, Group::Program})
        for (const OddModel& model : OddModels())
            if (!EntriesFor(model, group).empty() || std::getenv("ORVATH_SWEEP_COMMAND"))
                cases.push_back({model, group});
    return cases;
}

class CommandSweep : public ::testing::TestWithParam<SweepCase>
{
};

// The further plays of a command after its first run. The numbers are
// tried in the mesh view and the program's items (a dialog's values do not
// depend on the view), one field at a time on the models that ask for it;
// the large model has the defaults and Cancel only (it is there for its
// size).
std::vector<Play> FurtherPlays(const Outcome& first, const OddModel& model, Group group)
{
    std::vector<Play> plays;
    if (!first.enabled)
        return plays;
    if (first.asked && first.numberField && group != Group::BrepView && !model.large) {
        for (Answer answer : {Answer::Typical, Answer::Zero, Answer::Negative, Answer::Huge, Answer::NaN})
            plays.push_back({answer, 0, {}});
        if (first.numberFields > 1 && model.fieldByField)
            for (size_t field = 0; field < first.numberFields; ++field)
                plays.push_back({Answer::OneNaN, field, {}});
    }
    if (first.asked)
        plays.push_back({Answer::Cancel, 0, {}});
    if (model.large)
        return plays;
    for (size_t i = 1; i < first.offeredKinds.size(); ++i)
        plays.push_back({Answer::Defaults, 0, first.offeredKinds[i]});
    if (first.multipleSelection)
        plays.push_back({Answer::Defaults, 0, kBrokenFirst});
    return plays;
}

} // namespace

TEST_P(CommandSweep, EveryCommandEndsWell)
{
    const SweepCase& sweepCase = GetParam();
    VyTest::HangWatchdog watchdog(kBound);
    watchdog.NameCrashes();
    SweepSession session(sweepCase.model, sweepCase.group);
    const bool log = std::getenv("ORVATH_SWEEP_LOG") != nullptr;
    for (const Command& command : EntriesFor(sweepCase.model, sweepCase.group, session.RecentFileItems())) {
        const Outcome first = session.Run(command, {}, watchdog);
        std::vector<std::pair<Play, Outcome>> outcomes{{Play{}, first}};
        for (const Play& play : FurtherPlays(first, sweepCase.model, sweepCase.group))
            outcomes.emplace_back(play, session.Run(command, play, watchdog));
        for (const auto& [play, outcome] : outcomes) {
            if (log) {
                std::string messages;
                for (const auto& text : outcome.messages)
                    messages += " [" + Utf8(text) + "]";
                std::printf("SWEEP %-45s %-8s %-26s %-18s %s %6.3fs%s%s\n",
                            (command.name + " " + std::to_string(command.id)).c_str(), GroupName(command.group),
                            sweepCase.model.name, PlayName(play).c_str(),
                            !outcome.enabled  ? "disabled"
                            : outcome.changed ? "changed "
                                              : "same    ",
                            outcome.seconds, messages.c_str(), outcome.faults.empty() ? "" : " FAULT");
                std::fflush(stdout);
            }
            for (const std::string& fault : outcome.faults)
                ADD_FAILURE() << Describe(command, sweepCase.model, play) << ": " << fault;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(OddModels, CommandSweep, ::testing::ValuesIn(SweepCases()),
                         [](const ::testing::TestParamInfo<SweepCase>& info) {
                             return std::string(info.param.model.name) + "_" + GroupName(info.param.group);
                         });

class CommandSweepCoverage : public ::testing::TestWithParam<Group>
{
};

// Every entry of a group's tables is enabled on some model of the sweep, so
// that the sweep runs it; an entry no model enables is never tried.
TEST_P(CommandSweepCoverage, EveryEntryRunsOnSomeModel)
{
    const Group group = GetParam();
    VyTest::HangWatchdog watchdog(kBound);
    watchdog.NameCrashes();
    std::map<std::pair<UINT, std::string>, bool> ran;
    for (const OddModel& model : OddModels()) {
        if (EntriesFor(model, group).empty())
            continue;
        SweepSession session(model, group);
        for (const Command& command : EntriesFor(model, group, session.RecentFileItems())) {
            bool& enabled = ran[{command.id, command.name}];
            enabled = enabled || session.IsEnabled(command, watchdog);
        }
    }
    for (const auto& [entry, enabled] : ran)
        EXPECT_TRUE(enabled) << entry.second << " (" << entry.first << ") in " << GroupName(group)
                             << " is disabled on every model of the sweep: it never runs";
}

INSTANTIATE_TEST_SUITE_P(Groups, CommandSweepCoverage,
                         ::testing::Values(Group::MeshView, Group::BrepView, Group::Program),
                         [](const ::testing::TestParamInfo<Group>& info) { return std::string(GroupName(info.param)); });
