// What the timed simulation commands show when they are done: one message
// box whose text ends with " sec".
#pragma once

#include <string>
#include <vector>

namespace SimulateTest {

inline bool IsTimeReport(const std::vector<std::wstring>& messages)
{
    return messages.size() == 1 && messages.front().size() > 4 &&
           messages.front().compare(messages.front().size() - 4, 4, L" sec") == 0;
}

} // namespace SimulateTest
