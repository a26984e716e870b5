// A library a test loads into the program (LD_PRELOAD): with
// ORVATH_TEST_HELD_AT_LOAD=FILE in the environment, its initialiser, which
// runs among those of the program's libraries (before the program's own
// code), makes FILE and holds the start-up there for two seconds, so that
// the test can send a signal at that moment. Without the variable it does
// nothing.
#include <cerrno>
#include <cstdlib>
#include <ctime>

#include <fcntl.h>
#include <unistd.h>

namespace {

[[gnu::constructor]] void HoldTheStartUp()
{
    const char* marker = std::getenv("ORVATH_TEST_HELD_AT_LOAD");
    if (!marker)
        return;
    const int fd = ::open(marker, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd >= 0)
        ::close(fd);
    timespec left{2, 0};
    while (::nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

} // namespace
