#pragma once
// A read started on a FIFO that nothing writes into must end by itself: a
// plain open waits for a writer and would hold the program.

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <future>

namespace VyTest {

// Whether `reading` ends within `patience`. If it waits for a writer, one is
// opened and closed at once so that the read ends and the test can say so.
template <class Future>
bool EndsWithoutAWriter(Future& reading, const std::filesystem::path& fifo,
                        std::chrono::seconds patience = std::chrono::seconds(10))
{
    if (reading.wait_for(patience) == std::future_status::ready)
        return true;
    const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    if (writer >= 0)
        ::close(writer);
    reading.wait();
    return false;
}

} // namespace VyTest
