/*
 * Strips leading hook options off the command line and sets them on one shared observer, which
 * acts when the healing calls it at phase boundaries and with its results. Parsing stops at the
 * first other argument, so a hook option after it stays for the program. Without options no
 * observer is made.
 */
#include "tests/app/shell/hooked/TestHooks.h"

#include "mesh/VyaMeshPrimitive.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <thread>

namespace {

class TestHooks : public HealPhaseObserver
{
public:
    std::optional<std::string> pausePoint;
    bool openResult = false;

    void OnPhaseBegin(HealPhase phase) override { Reached(std::string("begin:") + HealPhaseName(phase)); }
    void OnPhaseEnd(HealPhase phase) override { Reached(std::string("end:") + HealPhaseName(phase)); }
    void OnHealed(std::vector<boost::intrusive_ptr<Vy::VyaMeshPrimitive>>& results) override
    {
        // Popping an empty index array is undefined, so a first mesh without triangles passes
        // unchanged.
        if (openResult && !results.empty() && !results.front()->GetVertexIndexArray()->empty())
            results.front()->GetModifiableVertexIndexArray()->pop_back();
    }

private:
    void Reached(const std::string& point) const
    {
        // An unset pausePoint differs from every string, so --open-result alone never pauses.
        if (point != pausePoint)
            return;
        std::fprintf(stderr, "paused at %s\n", point.c_str());
        std::fflush(stderr);
        for (;;)
            std::this_thread::sleep_for(std::chrono::hours(1));
    }
};

} // namespace

std::unique_ptr<HealPhaseObserver> TakeTestHooks(int& argc, char**& argv)
{
    std::unique_ptr<TestHooks> hooks;
    for (;;) {
        int taken = 0;
        if (argc >= 3 && std::strcmp(argv[1], "--pause-at") == 0) {
            hooks = hooks ? std::move(hooks) : std::make_unique<TestHooks>();
            hooks->pausePoint = argv[2];
            taken = 2;
        } else if (argc >= 2 && std::strcmp(argv[1], "--open-result") == 0) {
            hooks = hooks ? std::move(hooks) : std::make_unique<TestHooks>();
            hooks->openResult = true;
            taken = 1;
        } else {
            return hooks;
        }
        // For "prog --pause-at P x", slot 2 becomes prog and argc drops from 4 to 2, leaving "prog
        // x".
        argv[taken] = argv[0];   // the program's name, then the rest of the line
        argv += taken;
        argc -= taken;
    }
}
