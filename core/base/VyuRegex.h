// VyuRegex: the process-wide matcher of whole texts against patterns.
//
// A pattern is a regular expression of Boost.Xpressive's default,
// ECMAScript-like syntax, matched case-sensitively against the whole text
// (not searched inside it). In Windows mode every '*' of the pattern stands
// for any run of characters (it is rewritten to ".*" before compiling); every
// other character keeps its regular-expression meaning, so '.' still matches
// any one character and '?' still makes the item before it optional. The
// pattern "*" alone matches every text in Windows mode without compiling.
// A pattern made only of plain characters, '.' and ".*" (after the rewrite)
// is matched in time proportional to its length times the text's, however
// many runs it holds; any other is matched by Boost.Xpressive, which
// backtracks and recurses (a repeated group against a text of 1e5
// characters can exhaust the thread's stack).
//
// Compiled patterns and match results can be cached (SetCacheMode); the
// caches never evict and are emptied only when a mode change replaces them,
// because their contents depend on the mode.
//
// Threads: IsMatch may run on any number of threads at once; lookups share a
// reader-writer lock per map, stores take it exclusively, and compiling and
// matching run without locks. Two threads that miss the same key may both do
// the work; the first store wins and both return the same answer.
// SetWindowsMode and SetCacheMode may also be called while other threads
// match: a call in flight finishes with the mode and caches it started with.
//
// Exceptions: a pattern that is not a valid regular expression (after the
// Windows-mode rewrite) makes IsMatch throw boost::xpressive::regex_error;
// nothing is cached for it.
#pragma once

#include <cstdint>
#include <memory>
#include <shared_mutex>
#include <string>

namespace Vy {

class VyuRegex
{
public:
    enum CacheMode : int   // fixed type: every int is a valid value (other values mean CacheNone)
    {
        CacheNone = 0,              // no cache (also any value other than 1 and 2)
        CachePattern = 1,           // compiled patterns are kept
        CachePatternAndResult = 2,  // compiled patterns and match results are kept
    };

    // How often the matcher has compiled a pattern and matched a text since
    // the process started; a cache hit counts neither.
    struct WorkCounts
    {
        std::uint64_t compilations = 0;
        std::uint64_t matches = 0;
    };

    // The single instance, made on the first call (thread-safe) and
    // destroyed when the library is unloaded.
    static VyuRegex& GetInstance();

    VyuRegex(const VyuRegex&) = delete;
    VyuRegex& operator=(const VyuRegex&) = delete;

    // Changing the mode replaces each present cache by an empty one; setting
    // the current mode again changes nothing.
    void SetWindowsMode(bool on);

    // Makes missing caches (empty), keeps present ones, drops unwanted ones.
    void SetCacheMode(CacheMode mode);

    // True when the whole text matches the pattern.
    bool IsMatch(const std::wstring& pattern, const std::wstring& text);

    WorkCounts GetWorkCounts() const;

private:
    struct PatternCache;
    struct ResultCache;
    struct CompiledPattern;
    struct State;

    VyuRegex();
    ~VyuRegex();

    State Snapshot() const;
    std::shared_ptr<const CompiledPattern> Compile(const std::wstring& pattern, bool windowsMode) const;
    bool IsMatchImple(const State& state, const std::wstring& pattern, const std::wstring& text) const;

    // Guards the mode and the cache pointers (not the caches' contents).
    mutable std::shared_mutex m_stateMutex;
    bool m_windowsMode = false;
    std::shared_ptr<PatternCache> m_patternCache;   // null while off
    std::shared_ptr<ResultCache> m_resultCache;     // null while off

    struct Counters;
    std::unique_ptr<Counters> m_counters;
};

} // namespace Vy
