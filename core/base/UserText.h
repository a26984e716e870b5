#pragma once
// What the user reads for an exception's text. The geometry and mesh code
// below the commands raises short English texts that its callers and tests
// match ("vertex index out of range"); where such a text reaches a message
// box it is shown in the program's language instead. Texts not in the table
// (already the program's own words, or a file's reason) are shown as they
// are. Any thread.

#include <string>

namespace Vy {

// The text (UTF-8) as the user reads it.
std::wstring UserText(const char* what);

} // namespace Vy
