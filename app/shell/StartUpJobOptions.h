// What the program's command line sets for its start-up job (RunStartUpJob,
// app/frame/StartUpJob.h) before the application starts: the resolution to
// heal at without asking (none: the job asks its dialog), and an observer of
// the job's phases (null: none). User-interface thread, before RunProgram.
#pragma once

#include <optional>

class HealPhaseObserver;

struct StartUpJobOptions
{
    std::optional<int> resolution;
    HealPhaseObserver* phaseObserver = nullptr;   // must outlive the job
};

void SetStartUpJobOptions(const StartUpJobOptions& options);
