#pragma once

#include <array>
#include <vector>

namespace vorra::plugins::kelm
{
/** The chop gate's glides as the rest path walks them: for each target, the gains one
    glide passes through, sample by sample, from where it started. At rest the gate
    swings between the same two glides cycle after cycle, each from where the other
    settled, so each is walked once and then looked up. A cache beside the signal state,
    which it never changes; sized while preparing. */
struct ChopGlides
{
    /** Samples a glide is kept for. Closing, the longer of the two, falls by 2.5 % a
        sample and reaches +0 within about 3500. */
    static constexpr int longest = 8192;

    struct Glide
    {
        std::vector<float> gains; // gains[i]: i samples after the start, for `walked` samples
        int walked = 0;
        int at = 0;               // where the last lookup ended
        bool settled = false;     // the last gain kept is the glide's end
    };

    std::array<Glide, 2> towards; // [0]: closing, towards 0; [1]: opening, towards 1

    void prepare()
    {
        for (auto& glide : towards)
        {
            glide.gains.resize (longest); // keeps its storage when already this size
            glide.walked = glide.at = 0;
            glide.settled = false;
        }
    }
};
} // namespace vorra::plugins::kelm
