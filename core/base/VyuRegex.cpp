#include "core/base/VyuRegex.h"

#include <boost/xpressive/xpressive_dynamic.hpp>

#include <atomic>
#include <mutex>
#include <optional>
#include <string_view>
#include <unordered_map>

namespace Vy {

// A pattern made only of plain characters, '.' (any one character) and ".*"
// (any run) is kept as a wildcard program and matched without backtracking:
// a backtracking matcher tries every way of spreading the text over the runs,
// which for ".*a.*a...b" against "aaa..." grows as the text length to the
// power of the number of runs. Any other pattern is Boost.Xpressive's.
struct VyuRegex::CompiledPattern
{
    std::optional<std::wstring> wildcard;   // '.' any one character, '*' any run
    boost::xpressive::wsregex regex;
};

// Pattern text, exactly as the caller gave it, to its compiled expression.
struct VyuRegex::PatternCache
{
    std::shared_mutex mutex;
    std::unordered_map<std::wstring, std::shared_ptr<const CompiledPattern>> map;
};

// Pattern text to the results of the texts matched against it.
struct VyuRegex::ResultCache
{
    struct Record
    {
        std::shared_mutex mutex;
        std::unordered_map<std::wstring, bool> results;
    };
    std::shared_mutex mutex;
    std::unordered_map<std::wstring, std::shared_ptr<Record>> map;
};

// The mode and caches one call works with from start to end.
struct VyuRegex::State
{
    bool windowsMode = false;
    std::shared_ptr<PatternCache> patternCache;
    std::shared_ptr<ResultCache> resultCache;
};

struct VyuRegex::Counters
{
    std::atomic<std::uint64_t> compilations{0};
    std::atomic<std::uint64_t> matches{0};
};

namespace {

// Looks the key up under a shared lock; on a miss makes the value without a
// lock and stores it under an exclusive lock unless another thread stored
// one first, whose value is then used. Returns the stored value.
template <class Map, class Make>
typename Map::mapped_type FindOrStore(std::shared_mutex& mutex, Map& map, const std::wstring& key, Make make)
{
    {
        std::shared_lock lock(mutex);
        const auto found = map.find(key);
        if (found != map.end())
            return found->second;
    }
    typename Map::mapped_type value = make();
    std::unique_lock lock(mutex);
    return map.try_emplace(key, std::move(value)).first->second;
}

// The wildcard program of a regular expression made only of plain
// characters, '.' and ".*", or nothing for any other expression. A '.' of
// the expression matches every character (no flag excludes line ends), so
// the program's '.' and '*' mean any one character and any run; the
// expression cannot hold a plain '.' or '*', so they mark nothing else.
std::optional<std::wstring> WildcardProgram(const std::wstring& expression)
{
    constexpr std::wstring_view kSpecial = L"\\^$.|?*+()[]{}";
    std::wstring program;
    program.reserve(expression.size());
    for (std::size_t i = 0; i < expression.size(); ++i)
    {
        const wchar_t c = expression[i];
        if (c == L'.')
        {
            if (i + 1 < expression.size() && expression[i + 1] == L'*')
            {
                program += L'*';
                ++i;
            }
            else
                program += L'.';
        }
        else if (kSpecial.find(c) != std::wstring_view::npos)
            return std::nullopt;
        else
            program += c;
    }
    return program;
}

// Whole-text match of a wildcard program in at most (text length) x
// (program length) steps: on a mismatch only the latest run is widened by
// one character, since any earlier run can take what a later one would.
bool MatchWildcard(std::wstring_view program, std::wstring_view text)
{
    constexpr std::size_t kNone = std::wstring_view::npos;
    std::size_t p = 0, t = 0;
    std::size_t run = kNone, runEnd = 0;   // the latest run and where the text after it starts
    while (t < text.size())
    {
        if (p < program.size() && program[p] != L'*' && (program[p] == L'.' || program[p] == text[t]))
        {
            ++p;
            ++t;
        }
        else if (p < program.size() && program[p] == L'*')
        {
            run = p++;
            runEnd = t;
        }
        else if (run != kNone)
        {
            p = run + 1;
            t = ++runEnd;
        }
        else
            return false;
    }
    while (p < program.size() && program[p] == L'*')
        ++p;
    return p == program.size();
}

} // namespace

VyuRegex::VyuRegex() : m_counters(std::make_unique<Counters>()) {}

VyuRegex::~VyuRegex() = default;

VyuRegex& VyuRegex::GetInstance()
{
    static VyuRegex instance;
    return instance;
}

void VyuRegex::SetWindowsMode(bool on)
{
    std::unique_lock lock(m_stateMutex);
    if (on == m_windowsMode)
        return;
    m_windowsMode = on;
    if (m_patternCache)
        m_patternCache = std::make_shared<PatternCache>();
    if (m_resultCache)
        m_resultCache = std::make_shared<ResultCache>();
}

void VyuRegex::SetCacheMode(CacheMode mode)
{
    const bool keepPatterns = (mode == CachePattern || mode == CachePatternAndResult);
    const bool keepResults = (mode == CachePatternAndResult);
    std::unique_lock lock(m_stateMutex);
    if (!keepPatterns)
        m_patternCache.reset();
    else if (!m_patternCache)
        m_patternCache = std::make_shared<PatternCache>();
    if (!keepResults)
        m_resultCache.reset();
    else if (!m_resultCache)
        m_resultCache = std::make_shared<ResultCache>();
}

VyuRegex::State VyuRegex::Snapshot() const
{
    std::shared_lock lock(m_stateMutex);
    return State{m_windowsMode, m_patternCache, m_resultCache};
}

VyuRegex::WorkCounts VyuRegex::GetWorkCounts() const
{
    return WorkCounts{m_counters->compilations.load(), m_counters->matches.load()};
}

std::shared_ptr<const VyuRegex::CompiledPattern> VyuRegex::Compile(const std::wstring& pattern,
                                                                  bool windowsMode) const
{
    std::wstring source;
    if (windowsMode)
    {
        source.reserve(pattern.size() + 8);
        for (wchar_t ch : pattern)
        {
            if (ch == L'*')
                source += L".*";
            else
                source += ch;
        }
    }
    else
        source = pattern;
    auto compiled = std::make_shared<CompiledPattern>();
    compiled->wildcard = WildcardProgram(source);
    if (!compiled->wildcard)
        compiled->regex = boost::xpressive::wsregex::compile(source);
    ++m_counters->compilations;
    return compiled;
}

bool VyuRegex::IsMatchImple(const State& state, const std::wstring& pattern, const std::wstring& text) const
{
    std::shared_ptr<const CompiledPattern> compiled;
    if (!state.patternCache)
        compiled = Compile(pattern, state.windowsMode);
    else
        compiled = FindOrStore(state.patternCache->mutex, state.patternCache->map, pattern,
                               [&] { return Compile(pattern, state.windowsMode); });
    ++m_counters->matches;
    if (compiled->wildcard)
        return MatchWildcard(*compiled->wildcard, text);
    return boost::xpressive::regex_match(text, compiled->regex);
}

bool VyuRegex::IsMatch(const std::wstring& pattern, const std::wstring& text)
{
    const State state = Snapshot();
    if (state.windowsMode && pattern == L"*")
        return true;
    if (!state.resultCache)
        return IsMatchImple(state, pattern, text);

    const std::shared_ptr<ResultCache::Record> record =
        FindOrStore(state.resultCache->mutex, state.resultCache->map, pattern,
                    [] { return std::make_shared<ResultCache::Record>(); });
    {
        std::shared_lock lock(record->mutex);
        const auto found = record->results.find(text);
        if (found != record->results.end())
            return found->second;
    }
    const bool result = IsMatchImple(state, pattern, text);
    std::unique_lock lock(record->mutex);
    return record->results.try_emplace(text, result).first->second;
}

} // namespace Vy
