/*
 * Builds an observer that turns each phase begin or end into a point name and, on an exact match
 * with the given one, reports it and blocks the calling thread.
 */
#include "tests/app/shell/pausable/PhasePause.h"

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

namespace {

class PhasePause : public HealPhaseObserver
{
public:
    explicit PhasePause(std::string point) : m_point(std::move(point)) {}

    void OnPhaseBegin(HealPhase phase) override { Reached(std::string("begin:") + HealPhaseName(phase)); }
    void OnPhaseEnd(HealPhase phase) override { Reached(std::string("end:") + HealPhaseName(phase)); }

private:
    void Reached(const std::string& point) const
    {
        // A misspelt point matches nothing, so the run goes through without a pause.
        if (point != m_point)
            return;
        std::fprintf(stderr, "paused at %s\n", point.c_str());
        std::fflush(stderr);
        for (;;)
            std::this_thread::sleep_for(std::chrono::hours(1));
    }

    std::string m_point;
};

} // namespace

std::unique_ptr<HealPhaseObserver> MakePhasePause(const std::string& point)
{
    return std::make_unique<PhasePause>(point);
}
