/*
 * Checks the arithmetic between a tap and the number shown for it. tap::interval gives the
 * milliseconds since the last tap, tap::tempo turns them into beats per minute, and tap::shows
 * decides whether a new tempo differs enough from the last one. The tests call each function alone
 * with literal values and keep no state between them; the last one compares tap::shows with an
 * integer formula over a grid.
 */
#include <limits>

#include <gtest/gtest.h>

#include "tempo/tap_meter.h"

using namespace pulsoro;

namespace {

struct TempoCase {
    std::uint32_t intervalMs;
    std::int32_t tempo;
};

TEST(TapMeter, TempoIsSixtyThousandOverTheIntervalTruncated)
{
    // 60000 / 501 is 119.76 and gives 119. From 60001 ms on the quotient is below 1, and the
    // result is a present 0, not an empty one.
    const TempoCase cases[] = {
        {500, 120}, {501, 119}, {499, 120}, {1, 60000}, {300, 200},          {1000, 60},
        {30000, 2}, {30001, 1}, {60000, 1}, {60001, 0}, {4'000'000'000u, 0},
    };
    for (const auto &c : cases) {
        const auto t = tap::tempo(c.intervalMs);
        // Must be an ASSERT: the next line dereferences t.
        ASSERT_TRUE(t.has_value()) << c.intervalMs;
        EXPECT_EQ(*t, c.tempo) << c.intervalMs << " ms";
    }
}

TEST(TapMeter, ZeroIntervalGivesNoTempo) { EXPECT_FALSE(tap::tempo(0).has_value()); }

struct IntervalCase {
    const char *what;
    std::uint32_t now;
    // Signed, unlike now: a tap at 2^32 - 350 is held as -350.
    std::int32_t lastTime;
    std::uint32_t interval;
};

TEST(TapMeter, IntervalIsTakenModuloTwoToThe32)
{
    constexpr auto kMax = std::numeric_limits<std::int32_t>::max();
    const IntervalCase cases[] = {
        {"plain", 10'500, 10'000, 500},
        {"first tap measures from clock 0", 1'000'000, 0, 1'000'000},
        {"passing 2^31", 0x8000'00F4u, kMax - 255, 500},
        {"just past 2^31", 0x8000'0000u + 100, kMax - 399, 500},
        {"wrapping at 2^32", 150, -350, 500},
        {"exactly at the wrap", 0, -500, 500},
    };
    for (const auto &c : cases)
        EXPECT_EQ(tap::interval(c.now, c.lastTime), c.interval) << c.what;
}

struct ShowCase {
    std::int32_t tempo;
    std::int32_t lastBeat;
    bool shows;
};

TEST(TapMeter, ChangeShowsOnlyWhenAboveFivePercentOfThePreviousTempo)
{
    // After 57143 a change of 2857 gives 57140, not above 57143; after 57142 a change of 2858
    // gives 57160, which is.
    const ShowCase cases[] = {
        // around 120 the threshold is 6.0, strictly exceeded
        {114, 120, false},
        {126, 120, false},
        {113, 120, true},
        {127, 120, true},
        {120, 120, false},
        // from nothing everything but nothing shows
        {120, 0, true},
        {0, 0, false},
        {1, 0, true},
        // a pause: tempo 0 after any tempo of at least 1
        {0, 1, true},
        {0, 120, true},
        // gradual drift: 125, 130, 135 from their predecessors stay hidden
        {125, 120, false},
        {130, 125, false},
        {135, 130, false},
        // 20 * change > lastBeat, at a boundary where rounding could matter
        {60000, 57143, false},
        {60000, 57142, true},
    };
    for (const auto &c : cases)
        EXPECT_EQ(tap::shows(c.tempo, c.lastBeat), c.shows) << c.tempo << " after " << c.lastBeat;
}

TEST(TapMeter, DoubleThresholdAgreesWithTheIntegerRuleEverywhere)
{
    for (std::int32_t last = 0; last <= 3000; ++last)
        for (std::int32_t t = 0; t <= 3000; t += 7) {
            // 20 * change > last is five percent without a division, so nothing is rounded.
            const std::int32_t change = t > last ? t - last : last - t;
            ASSERT_EQ(tap::shows(t, last), 20 * change > last) << t << " after " << last;
        }
}

} // namespace
