// The program Orvath from its command line to its exit status: the allocator
// policy, the language, the command line, the stop signals, the application
// and its start-up job. `main` of the program is this with no observer.
//
// phaseObserver hears the job's phases (HealPhaseObserver.h); null: nobody.
// The shipped program passes none; a build of the program for its tests
// passes its own (tests/app/shell/hooked/), so that nothing a user's
// environment holds can change how the program runs. It must outlive the call.
// Call once per process, from its first thread.
#pragma once

class HealPhaseObserver;

int RunOrvathProgram(int argc, char** argv, HealPhaseObserver* phaseObserver);
