#pragma once

#include "FloatVectors.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

/*  Windows remembered by their exact phase.

    The shimmer heads and the grains walk the same phases over and over: a head's phase
    steps by 1/8192, exactly from its first pass through [0.5, 1) on, so it comes back to
    each value every 8192 samples; and every grain of one length walks the same sums
    from 0. So each window's cosine is worked
    out once and kept under the phase's bits; a lane whose phase is found takes the
    kept window, which is the same function of the same float, bit for bit. A memo
    entry never goes stale, so nothing is ever cleared: a slot only ever holds a phase
    and that phase's window, or nothing. */

namespace vorra::plugins::kelm
{
class WindowMemo
{
public:
    /** Holds `rows` rows of `slotsPerRow` phases (a power of two), each phase in its row
        at slot phase * slotsPerRow. Allocates: call it while preparing, not while
        rendering. */
    void resize (int rows, int slotsPerRow)
    {
        slotsPerRow_ = slotsPerRow;
        entries.assign (static_cast<size_t> (rows * slotsPerRow), Entry {});
    }

    /** window (phase) in every lane of `wanted` among the first `lanesUsed`, each lane
        kept in row `row`; the other lanes' results are not meaningful. `window` must be
        the same function of a phase every time a memo is asked. Without rows (not
        prepared) every lane is worked out. */
    template <size_t lanesUsed, typename Floats, typename Ints, typename Window>
    [[gnu::always_inline]] Floats windows (Floats phase, Ints row, Ints wanted, Window window) noexcept
    {
        static_assert (lanesUsed <= sizeof (Floats) / sizeof (float));
        if (entries.empty())
            return window (phase);

        const Ints inRow = __builtin_convertvector (phase * static_cast<float> (slotsPerRow_), Ints) & (slotsPerRow_ - 1);
        const Ints slot = row * slotsPerRow_ + inRow;
        const auto key = vorra::dsp::detail::reinterpret<Ints> (phase);

        Entry* const slots = entries.data();
        Ints found = key; // the lanes not used count as found
        Floats kept {};
#pragma GCC unroll 16 // each lane by its own number (readLines, NetworkStage.h)
        for (size_t k = 0; k < lanesUsed; ++k)
        {
            found[k] = slots[slot[k]].phaseBits;
            kept[k] = slots[slot[k]].window;
        }
        if (vorra::dsp::detail::allLanes ((found == key) | ~wanted))
            return kept;

        const Floats computed = window (phase);
#pragma GCC unroll 16
        for (size_t k = 0; k < lanesUsed; ++k)
            if (wanted[k] != 0)
                slots[slot[k]] = { key[k], computed[k] };
        return computed;
    }

private:
    struct Entry
    {
        std::int32_t phaseBits = -1; // a NaN's bits: no phase
        float window = 0.0f;
    };
    std::vector<Entry> entries;
    std::int32_t slotsPerRow_ = 0;
};

/*  Windows along a walk. Every grain of one length walks the same phases from 0, each
    the last plus the increment, so the walk's windows, worked out once, serve each such
    grain as a run from the step it has reached. Whether a grain is on the walk is settled
    by its phase's bits at its step and by its increment: from there on it takes the same
    steps, so its windows are the walk's, bit for bit. */
class WindowWalk
{
public:
    /** Room for `steps` steps (rounded down to eights). Allocates: call it while preparing. */
    void resize (int steps)
    {
        const auto room = static_cast<size_t> (steps / 8 * 8);
        phases.assign (room, 0.0f);
        windowsAlong.assign (room, 0.0f);
        increment_ = 0.0f;
        walked = 0;
        guesses.fill (0);
    }

    /** The step at which walker `lane` (of up to eight), now at `phase` and stepping by
        `increment`, stands on the walk, with the windows of that step and the `ahead - 1`
        steps after it worked out; -1 where the walk cannot serve it. A walker with another
        increment that has not come further than twice `ahead` steps starts the walk
        afresh. `window` must be the same function of a phase every time. */
    template <typename Window>
    [[gnu::always_inline]] std::int32_t find (size_t lane, float phase, float increment, std::int32_t ahead, Window window) noexcept
    {
        if (increment != increment_)
        {
            if (phases.empty() || ! (phase <= static_cast<float> (2 * ahead) * increment))
                return -1;
            increment_ = increment; // a walker that has just set out: the walk starts again with it
            walked = 0;
        }

        std::int32_t step = guesses[lane];
        if (step >= walked || bitsOf (phases[static_cast<size_t> (step)]) != bitsOf (phase))
        {
            while (walked == 0 || phases[static_cast<size_t> (walked - 1)] < phase) // walked far enough to hold it
                if (! walkTo (walked, window))
                    return -1;
            step = search (phase);
        }
        if (step < 0 || ! walkTo (step + ahead - 1, window))
            return -1;
        guesses[lane] = step + ahead;
        return step;
    }

    /** The windows, step by step. */
    const float* windows() const noexcept { return windowsAlong.data(); }

private:
    static std::int32_t bitsOf (float x) noexcept { return vorra::dsp::detail::reinterpret<std::int32_t> (x); }

    /** Where on the walk so far `phase` lies, or -1. The phases only grow along it. */
    [[gnu::always_inline]] std::int32_t search (float phase) const noexcept
    {
        const float* const end = phases.data() + walked;
        const float* const found = std::lower_bound (phases.data(), end, phase);
        if (found == end || bitsOf (*found) != bitsOf (phase))
            return -1;
        return static_cast<std::int32_t> (found - phases.data());
    }

    /** Works the walk out up to step `last` (eight steps at a time), if there is room. */
    template <typename Window>
    [[gnu::always_inline]] bool walkTo (std::int32_t last, Window window) noexcept
    {
        using vorra::dsp::detail::Float8;
        while (walked <= last)
        {
            const auto first = static_cast<size_t> (walked);
            if (first + 8 > phases.size())
                return false;
            for (size_t i = first; i < first + 8; ++i)
                phases[i] = i == 0 ? 0.0f : phases[i - 1] + increment_;
            Float8 along;
            std::memcpy (&along, phases.data() + first, sizeof along);
            const Float8 windowed = window (along);
            std::memcpy (windowsAlong.data() + first, &windowed, sizeof windowed);
            walked += 8;
        }
        return true;
    }

    std::vector<float> phases, windowsAlong;
    float increment_ = 0.0f; // 0: no walk yet
    std::int32_t walked = 0;
    std::array<std::int32_t, 8> guesses {};
};

/** The windows the sample loop keeps: the shimmer heads' (a row per head) and the
    grains', in a memo and along a walk. A cache beside the engine's signal state, which
    it never changes. */
struct WindowMemos
{
    WindowMemo shimmer;
    WindowMemo grains;
    WindowWalk grainWalk;
};
} // namespace vorra::plugins::kelm
