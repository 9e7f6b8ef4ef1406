#pragma once

#include "FloatVectors.h"

#include <cstdint>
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
        for (size_t k = 0; k < lanesUsed; ++k)
        {
            found[k] = slots[slot[k]].phaseBits;
            kept[k] = slots[slot[k]].window;
        }
        if (vorra::dsp::detail::allLanes ((found == key) | ~wanted))
            return kept;

        const Floats computed = window (phase);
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

/** The windows the sample loop keeps: the shimmer heads' (a row per head) and the
    grains'. A cache beside the engine's signal state, which it never changes. */
struct WindowMemos
{
    WindowMemo shimmer;
    WindowMemo grains;
};
} // namespace vorra::plugins::kelm
