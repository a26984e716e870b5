#include "core/base/VyuRegex.h"

#include <gtest/gtest.h>

#include <boost/xpressive/regex_error.hpp>

#include <atomic>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

using Vy::VyuRegex;

// The matcher is one per process: every test starts and ends with both modes
// off, and compares work counts before and after.
class VyuRegexTest : public ::testing::Test
{
protected:
    void SetUp() override { Reset(); }
    void TearDown() override { Reset(); }

    static void Reset()
    {
        VyuRegex::GetInstance().SetCacheMode(VyuRegex::CacheNone);
        VyuRegex::GetInstance().SetWindowsMode(false);
    }

    // Work done by f, as (compilations, matches).
    template <class F>
    static std::pair<std::uint64_t, std::uint64_t> WorkOf(F f)
    {
        const VyuRegex::WorkCounts before = VyuRegex::GetInstance().GetWorkCounts();
        f();
        const VyuRegex::WorkCounts after = VyuRegex::GetInstance().GetWorkCounts();
        return {after.compilations - before.compilations, after.matches - before.matches};
    }

    VyuRegex& regex = VyuRegex::GetInstance();
};

TEST_F(VyuRegexTest, MatchesWholeTextsByTheTable)
{
    struct Case
    {
        bool windowsMode;
        std::wstring pattern;
        std::wstring text;
        bool expected;
    };
    const Case cases[] = {
        // Windows mode: '*' is any run, everything else stays a regular expression.
        {true, L"*", L"", true},
        {true, L"*", L"anything at all", true},
        {true, L"*.stl", L"part.stl", true},
        {true, L"*.stl", L"part_stl", true},       // '.' is any one character
        {true, L"*.stl", L"part.STL", false},      // case-sensitive
        {true, L"*.stl", L"part.stl.bak", false},  // the whole text must match
        {true, L"*.stl", L"stl", false},
        {true, L"a?b", L"b", true},                // '?' makes the item before it optional
        {true, L"a?b", L"ab", true},
        {true, L"a?b", L"aab", false},
        {true, L"[0-9]*", L"7 models", true},      // character classes keep their meaning
        {true, L"[0-9]*", L"models", false},
        {true, L"\u90E8\u54C1*", L"\u90E8\u54C1A.stl", true},
        {true, L"x*y", L"xy", true},
        // Outside Windows mode the pattern is a plain regular expression.
        {false, L"ab", L"ab", true},
        {false, L"ab", L"xaby", false},            // no search inside the text
        {false, L"a*", L"", true},
        {false, L"a*", L"aaaa", true},
        {false, L"a*", L"ab", false},
        {false, L"[a-c]x", L"bx", true},
        {false, L"[a-c]x", L"dx", false},
        {false, L"ABC", L"abc", false},
        {false, L".*\\.stl", L"a.stl", true},
        {false, L".*\\.stl", L"a_stl", false},
    };
    for (const Case& c : cases)
    {
        regex.SetWindowsMode(c.windowsMode);
        EXPECT_EQ(regex.IsMatch(c.pattern, c.text), c.expected)
            << (c.windowsMode ? "windows " : "regex ") << std::string(c.pattern.begin(), c.pattern.end());
    }
}

// Whole-text match of a pattern whose '.' is any one character and whose '*'
// is any run, tried every way (exponential, for small cases only).
bool WildcardOracle(std::wstring_view pattern, std::wstring_view text)
{
    if (pattern.empty())
        return text.empty();
    if (pattern.front() == L'*')
        for (std::size_t skip = 0; skip <= text.size(); ++skip)
            if (WildcardOracle(pattern.substr(1), text.substr(skip)))
                return true;
    if (pattern.front() == L'*' || text.empty())
        return false;
    return (pattern.front() == L'.' || pattern.front() == text.front()) &&
           WildcardOracle(pattern.substr(1), text.substr(1));
}

TEST_F(VyuRegexTest, WildcardPatternsAgreeWithEveryWayOfMatching)
{
    regex.SetWindowsMode(true);
    regex.SetCacheMode(VyuRegex::CachePattern);
    // Every pattern of up to five characters over a, b, '.', '*' against
    // every text of up to four characters over a, b, '.', a line feed.
    const std::wstring patternLetters = L"ab.*", textLetters = L"ab.\n";
    std::vector<std::wstring> patterns = {L""}, texts = {L""};
    for (std::size_t i = 0; i < patterns.size() && patterns[i].size() < 5; ++i)
        for (wchar_t c : patternLetters)
            patterns.push_back(patterns[i] + c);
    for (std::size_t i = 0; i < texts.size() && texts[i].size() < 4; ++i)
        for (wchar_t c : textLetters)
            texts.push_back(texts[i] + c);
    int checked = 0;
    for (const std::wstring& pattern : patterns)
        for (const std::wstring& text : texts)
        {
            ASSERT_EQ(regex.IsMatch(pattern, text), WildcardOracle(pattern, text))
                << std::string(pattern.begin(), pattern.end()) << " / " << std::string(text.begin(), text.end());
            ++checked;
        }
    EXPECT_GT(checked, 100000);
}

TEST_F(VyuRegexTest, ManyAsterisksAgainstALongTextFinishAndAnswer)
{
    // Trying each way of spreading the text over 16 asterisks would take
    // longer than anyone waits; the answer must still come.
    std::wstring pattern;
    for (int i = 0; i < 16; ++i)
        pattern += L"*a";
    const std::wstring text(200, L'a');
    regex.SetWindowsMode(true);
    EXPECT_FALSE(regex.IsMatch(pattern + L"*b", text));
    EXPECT_TRUE(regex.IsMatch(pattern + L"*", text));
    EXPECT_TRUE(regex.IsMatch(pattern + L"*b", text + L"b"));
    EXPECT_FALSE(regex.IsMatch(pattern + L".*.b", text));
    // The same pattern written as a regular expression.
    std::wstring expression;
    for (int i = 0; i < 16; ++i)
        expression += L".*a";
    regex.SetWindowsMode(false);
    EXPECT_FALSE(regex.IsMatch(expression + L".*b", text));
    EXPECT_TRUE(regex.IsMatch(expression + L".*b", text + L"xb"));
}

TEST_F(VyuRegexTest, InvalidPatternThrowsAndIsNotCached)
{
    regex.SetCacheMode(VyuRegex::CachePatternAndResult);
    EXPECT_THROW(regex.IsMatch(L"*", L"a"), boost::xpressive::regex_error);   // '*' alone is no expression
    EXPECT_THROW(regex.IsMatch(L"(ab", L"ab"), boost::xpressive::regex_error);
    regex.SetWindowsMode(true);
    EXPECT_THROW(regex.IsMatch(L"[*", L"x"), boost::xpressive::regex_error);
    // Nothing was stored: a second try fails the same way.
    EXPECT_THROW(regex.IsMatch(L"[*", L"x"), boost::xpressive::regex_error);
}

TEST_F(VyuRegexTest, LoneAsteriskInWindowsModeDoesNoWork)
{
    regex.SetWindowsMode(true);
    regex.SetCacheMode(VyuRegex::CachePatternAndResult);
    const auto work = WorkOf([&] {
        EXPECT_TRUE(regex.IsMatch(L"*", L""));
        EXPECT_TRUE(regex.IsMatch(L"*", L"x"));
    });
    EXPECT_EQ(work, std::make_pair(std::uint64_t{0}, std::uint64_t{0}));
}

TEST_F(VyuRegexTest, CacheModesDecideWhatIsRecomputed)
{
    struct Case
    {
        VyuRegex::CacheMode mode;
        std::uint64_t compilations;   // for matching one pair three times
        std::uint64_t matches;
    };
    const Case cases[] = {
        {VyuRegex::CacheNone, 3, 3},
        {VyuRegex::CachePattern, 1, 3},
        {VyuRegex::CachePatternAndResult, 1, 1},
        {static_cast<VyuRegex::CacheMode>(7), 3, 3},   // unknown values mean no cache
    };
    int round = 0;
    for (const Case& c : cases)
    {
        Reset();
        regex.SetCacheMode(c.mode);
        const std::wstring prefix = L"r" + std::to_wstring(round++) + L"_";
        const std::wstring pattern = prefix + L"[0-9]+";
        const auto work = WorkOf([&] {
            for (int i = 0; i < 3; ++i)
                EXPECT_TRUE(regex.IsMatch(pattern, prefix + L"42"));
        });
        EXPECT_EQ(work, std::make_pair(c.compilations, c.matches)) << static_cast<int>(c.mode);
    }
}

TEST_F(VyuRegexTest, ChangingCacheModeKeepsOrDropsEachCache)
{
    regex.SetCacheMode(VyuRegex::CachePatternAndResult);
    regex.IsMatch(L"k[a-z]", L"ka");

    // Down to patterns only: the compiled pattern stays, the result is gone.
    regex.SetCacheMode(VyuRegex::CachePattern);
    EXPECT_EQ(WorkOf([&] { EXPECT_TRUE(regex.IsMatch(L"k[a-z]", L"ka")); }), std::make_pair(std::uint64_t{0}, std::uint64_t{1}));

    // Up again: patterns kept, a new empty result cache.
    regex.SetCacheMode(VyuRegex::CachePatternAndResult);
    EXPECT_EQ(WorkOf([&] { EXPECT_TRUE(regex.IsMatch(L"k[a-z]", L"ka")); }), std::make_pair(std::uint64_t{0}, std::uint64_t{1}));
    EXPECT_EQ(WorkOf([&] { EXPECT_TRUE(regex.IsMatch(L"k[a-z]", L"ka")); }), std::make_pair(std::uint64_t{0}, std::uint64_t{0}));

    // None drops both.
    regex.SetCacheMode(VyuRegex::CacheNone);
    regex.SetCacheMode(VyuRegex::CachePatternAndResult);
    EXPECT_EQ(WorkOf([&] { EXPECT_TRUE(regex.IsMatch(L"k[a-z]", L"ka")); }), std::make_pair(std::uint64_t{1}, std::uint64_t{1}));
}

TEST_F(VyuRegexTest, WindowsModeChangeEmptiesTheCachesAndTheSameModeKeepsThem)
{
    regex.SetCacheMode(VyuRegex::CachePatternAndResult);
    EXPECT_FALSE(regex.IsMatch(L"a*", L"abc"));   // regular expression: a run of 'a'

    regex.SetWindowsMode(false);   // unchanged: the cached result stays
    EXPECT_EQ(WorkOf([&] { EXPECT_FALSE(regex.IsMatch(L"a*", L"abc")); }), std::make_pair(std::uint64_t{0}, std::uint64_t{0}));

    regex.SetWindowsMode(true);    // changed: compiled anew with the new meaning
    EXPECT_EQ(WorkOf([&] { EXPECT_TRUE(regex.IsMatch(L"a*", L"abc")); }), std::make_pair(std::uint64_t{1}, std::uint64_t{1}));

    regex.SetWindowsMode(false);
    EXPECT_EQ(WorkOf([&] { EXPECT_FALSE(regex.IsMatch(L"a*", L"abc")); }), std::make_pair(std::uint64_t{1}, std::uint64_t{1}));
}

TEST_F(VyuRegexTest, ConcurrentMatchingGivesTheSameAnswersAndFillsTheCachesOnce)
{
    const std::vector<std::wstring> patterns = {L"c[0-9]+", L"c.*z", L"(ab)+", L"[^x]*y", L"c1?2"};
    std::vector<std::wstring> texts;
    for (int i = 0; i < 40; ++i)
        texts.push_back(L"c" + std::to_wstring(i) + (i % 3 == 0 ? L"z" : L"") + (i % 5 == 0 ? L"y" : L""));
    texts.push_back(L"ababab");
    texts.push_back(L"12");

    // Reference answers, one thread, no cache.
    std::vector<bool> expected;
    for (const auto& p : patterns)
        for (const auto& t : texts)
            expected.push_back(regex.IsMatch(p, t));

    regex.SetCacheMode(VyuRegex::CachePatternAndResult);
    std::atomic<int> wrong{0};
    const auto work = WorkOf([&] {
        std::vector<std::thread> threads;
        for (int t = 0; t < 8; ++t)
            threads.emplace_back([&, t] {
                for (int round = 0; round < 20; ++round)
                    for (std::size_t k = 0; k < expected.size(); ++k)
                    {
                        const std::size_t index = (k + static_cast<std::size_t>(t) * 7) % expected.size();
                        if (regex.IsMatch(patterns[index / texts.size()], texts[index % texts.size()]) !=
                            expected[index])
                            ++wrong;
                    }
            });
        for (auto& thread : threads)
            thread.join();
    });
    EXPECT_EQ(wrong.load(), 0);
    // Racing misses may repeat work, but never more than once per thread.
    EXPECT_GE(work.first, patterns.size());
    EXPECT_LE(work.first, 8 * patterns.size());
    EXPECT_GE(work.second, expected.size());
    EXPECT_LE(work.second, 8 * expected.size());

    // Every pair is stored now, and no stored result was lost to a race.
    const auto again = WorkOf([&] {
        for (std::size_t k = 0; k < expected.size(); ++k)
            EXPECT_EQ(regex.IsMatch(patterns[k / texts.size()], texts[k % texts.size()]), expected[k]);
    });
    EXPECT_EQ(again, std::make_pair(std::uint64_t{0}, std::uint64_t{0}));
}

TEST_F(VyuRegexTest, ModeChangesWhileOtherThreadsMatchAreSafe)
{
    // Patterns without '*' mean the same in both modes, so every answer is
    // known whatever mode a call sees.
    const std::wstring pattern = L"m[0-9]{2}";
    std::atomic<bool> stop{false};
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            int i = t;
            while (!stop.load())
            {
                const std::wstring text = L"m" + std::to_wstring(i % 150);
                const bool expected = (i % 150) >= 10 && (i % 150) <= 99;
                if (regex.IsMatch(pattern, text) != expected)
                    ++wrong;
                ++i;
            }
        });
    for (int i = 0; i < 2000; ++i)
    {
        regex.SetCacheMode(static_cast<VyuRegex::CacheMode>(i % 3));
        regex.SetWindowsMode(i % 2 == 0);
    }
    stop = true;
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(wrong.load(), 0);
}

} // namespace
