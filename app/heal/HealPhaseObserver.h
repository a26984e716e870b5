// HealPhaseObserver: hears when each phase of a heal begins and ends, so that
// a benchmark or a log can time the shipped pipeline without repeating it.
//
// A PolygonHealer (and the voxeliser it runs) tells its observer, when one is
// set, of every phase it enters, in pipeline order; the heal command and the
// file job add theirs (reading, the result check, writing). OnPhaseEnd
// follows every OnPhaseBegin, also when the phase ends by an exception. The
// calls come on the thread that runs the heal (the user-interface thread in
// the program), never from worker threads, except those of Write, which come
// from the job's writer thread while the result check may still run; the
// observer must outlive the heal.
//
// The heal command also shows its observer the healer's results, before
// they are stored and checked (OnHealed): a test may change them there (the
// tests' build of the program opens a result so, to see how the program
// tells an open result). The observers of the benchmarks only listen.
#pragma once

#include <boost/intrusive_ptr.hpp>

#include <vector>

namespace Vy {
class VyaMeshPrimitive;
}

enum class HealPhase
{
    Read,           // the job reads its file
    Allocate,       // the healer's grid and its 8-bit volume
    SliceX,         // cross-sections along x drawn and stacked into the shell
    SliceY,
    SliceZ,
    Distance,       // distance tree and distances inside the shell
    MarchingCubes,  // the iso-surface of the distance volume
    OuterShell,     // the outermost closed pieces of that surface
    ResultCheck,    // the command checks the healed meshes
    Write,          // the job writes the healed file (on its writer thread), up to putting it in place
};

// A short English name of the phase ("slice x", "marching cubes", ...).
const char* HealPhaseName(HealPhase phase);

class HealPhaseObserver
{
public:
    virtual ~HealPhaseObserver() = default;
    virtual void OnPhaseBegin(HealPhase phase) = 0;
    virtual void OnPhaseEnd(HealPhase phase) = 0;
    // The healer's results, on the command's thread; nothing here.
    virtual void OnHealed(std::vector<boost::intrusive_ptr<Vy::VyaMeshPrimitive>>& /*results*/) {}
};

// Tells `observer` (may be null) of a phase for the lifetime of the scope.
class HealPhaseScope
{
public:
    HealPhaseScope(HealPhaseObserver* observer, HealPhase phase)
        : m_observer(observer), m_phase(phase)
    {
        if (m_observer)
            m_observer->OnPhaseBegin(m_phase);
    }
    ~HealPhaseScope()
    {
        if (m_observer)
            m_observer->OnPhaseEnd(m_phase);
    }
    HealPhaseScope(const HealPhaseScope&) = delete;
    HealPhaseScope& operator=(const HealPhaseScope&) = delete;

private:
    HealPhaseObserver* m_observer;
    HealPhase m_phase;
};
