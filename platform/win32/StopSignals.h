// StopSignals: a program that is stopped from outside — Ctrl-C (SIGINT), a
// termination request (SIGTERM), its terminal gone (SIGHUP) — in whatever it
// is doing leaves no temporary file behind and says that it was stopped.
//
// StopOnSignals is called first thing in main, while the process runs one
// thread: it blocks the three signals in that thread, so that every thread
// started later has them blocked too, and starts a thread of its own that
// waits for them. A signal the process was started with ignored (nohup's
// SIGHUP) stays ignored. On the first signal that thread removes every
// temporary file (RemoveAllTemporaryFiles, TemporaryFiles.h), writes
// `line(name)` (name: "SIGINT", "SIGTERM" or "SIGHUP") on a line of its own
// to the standard error, and ends the process by that same signal, whose
// default action ends it: a shell reports the status 128 + the signal's
// number (130, 143, 129) and knows the program was interrupted. Nothing else
// runs after the signal: no destructor, no exit handler, no settings write.
//
// Once per process; a second call throws std::logic_error.
#pragma once

#include <functional>
#include <string>

void StopOnSignals(std::function<std::string(const char* signalName)> line);

// Blocks the stop signals that are not ignored in the calling thread, so
// that one coming before StopOnSignals waits for it (and is told) instead of
// ending the process without a word. A program runs it before any other code
// of the process with ORVATH_HOLD_STOP_SIGNALS_FROM_THE_START.
void HoldStopSignals();

// In the program's own file (not a library): HoldStopSignals runs before
// the initialisers of every library, which take a noticeable part of the
// start-up (only the loading of the libraries comes before it).
#define ORVATH_HOLD_STOP_SIGNALS_FROM_THE_START()                                                         \
    namespace {                                                                                             \
    void HoldStopSignalsAtTheStart(int, char**, char**) { HoldStopSignals(); }                              \
    [[gnu::used, gnu::section(".preinit_array")]] void (*g_holdStopSignalsAtTheStart)(int, char**, char**) = \
        &HoldStopSignalsAtTheStart;                                                                         \
    }
