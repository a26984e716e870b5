// Which exceptions a run threw whose text is a library's, not the program's.
//
// The program's own exceptions are those its code throws with a text it
// wrote: an exception of the program's own classes, or of one of the
// standard classes made from a text (std::runtime_error, std::logic_error,
// std::invalid_argument and their siblings), thrown by a throw expression
// compiled into the program or its own libraries (those built with it). A
// library's exception is any other: one thrown inside another shared library
// (the C++ runtime's std::stoi, vector::at, std::function, std::filesystem;
// Boost's and OpenVDB's libraries), or one of
// a class whose text the library fixes, whoever throws it (std::bad_cast,
// std::bad_optional_access, std::bad_any_cast, std::bad_alloc,
// std::filesystem::filesystem_error, std::system_error, every Boost
// exception). Its text tells a user nothing, so no message may show it.
//
// Every throw of the process is seen on its way into the C++ runtime
// (LibraryExceptions.cpp puts itself before the runtime's __cxa_throw); while
// recording, each library exception's class and text are kept, also those of
// other threads (an exception may travel to the user-interface thread in an
// exception_ptr); so is every exception at all, of whatever class, so that a
// run can tell whether anything was thrown.
#pragma once

#include <string>
#include <vector>

namespace SweepTest {

struct LibraryException
{
    std::string type;  // the class, as C++ writes it
    std::string text;  // what()
    std::string where; // the shared library that threw it, or the program's code
};

// Every exception thrown while recording, of any class (the text empty for
// one that is no std::exception), each class and text once, at most a few
// dozen.
std::vector<LibraryException> RecordedExceptions();

// Starts recording afresh (the list of the run before is dropped).
void BeginRecordingLibraryExceptions();
// Stops recording.
void EndRecordingLibraryExceptions();
// The library exceptions thrown since the recording began (each text once,
// at most a few dozen).
std::vector<LibraryException> RecordedLibraryExceptions();

} // namespace SweepTest
