// Writing a thread's call stack as text, one line per frame.
//
// WriteCallStack writes the frames of `context` (a stack captured at a point
// of failure), or, with a null context, those of the calling thread starting
// at the caller of WriteCallStack. Each line ends with '\n' and the stream is
// flushed after it:
//   <source file>(<line>): <function>()      symbol and source line found
//   ??? (---): <function>()                   symbol found, no source line
//   Failed to retrieve symbol information: 0x<address in hexadecimal>
// Functions are named without their parameter lists; line numbers are always
// decimal. A frame recorded by another process (a crash recorded at the time
// and reported at the next start) whose module could not be found again has
// no symbol.
//
// Any thread; nothing throws except std::bad_alloc and what the stream
// throws.
#pragma once

#include <iosfwd>

struct CONTEXT;

namespace Vy {

void WriteCallStack(std::ostream& out, const CONTEXT* context);

} // namespace Vy
