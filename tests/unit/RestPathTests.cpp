// The rest path against the full path. Two processors take the same blocks, one free to
// rest while its engine is silent, the other held on the full path; after every step of
// a case their outputs must match bit for bit (signed zeros included) and so must every
// piece of state they keep. A rest path that forgets to move anything on (a phase, a
// write position, the gate, the countdown, a grain, a draw, the meter) fails the state
// check at once and the output check once the sound comes back. Each case also says
// whether the rest path must have run, so that no case passes by never resting.
// When the engine's state gains a member, compare it in expectSameState.
#include "RestStage.h"
#include "TestHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <limits>
#include <random>

using namespace testing_helpers;

namespace
{
template <typename T>
bool sameBits (const T& a, const T& b)
{
    return std::memcmp (&a, &b, sizeof (T)) == 0;
}

bool sameBits (const std::vector<float>& a, const std::vector<float>& b)
{
    return a.size() == b.size() && std::memcmp (a.data(), b.data(), a.size() * sizeof (float)) == 0;
}

void expectSameGrains (const vorra::plugins::kelm::VoidEngine::Grains& a, const vorra::plugins::kelm::VoidEngine::Grains& b)
{
    for (size_t k = 0; k < a.size(); ++k)
    {
        EXPECT_TRUE (sameBits (a[k].position, b[k].position)) << "grain " << k;
        EXPECT_TRUE (sameBits (a[k].phase, b[k].phase)) << "grain " << k;
        EXPECT_TRUE (sameBits (a[k].phaseIncrement, b[k].phaseIncrement)) << "grain " << k;
        EXPECT_EQ (a[k].active, b[k].active) << "grain " << k;
    }
}

void expectSameState (VorraAudioProcessor& resting, VorraAudioProcessor& full)
{
    // Blocks that rest whole may leave phases and positions to be moved on later: they
    // are compared caught up, on copies, so that the session goes on owing them.
    vorra::plugins::kelm::Effect a = resting, b = full;
    a.catchUp();
    b.catchUp();
    EXPECT_TRUE (sameBits (resting.outputLevel.load(), full.outputLevel.load())) << "published level";

    const auto& x = a.engine;
    const auto& y = b.engine;
    for (size_t k = 0; k < 4; ++k)
    {
        EXPECT_TRUE (sameBits (x.leftDelayLines[k], y.leftDelayLines[k])) << "left line " << k;
        EXPECT_TRUE (sameBits (x.rightDelayLines[k], y.rightDelayLines[k])) << "right line " << k;
    }
    EXPECT_EQ (x.leftWriteIndices, y.leftWriteIndices);
    EXPECT_EQ (x.rightWriteIndices, y.rightWriteIndices);
    EXPECT_TRUE (sameBits (x.leftDampStates, y.leftDampStates));
    EXPECT_TRUE (sameBits (x.rightDampStates, y.rightDampStates));
    EXPECT_TRUE (sameBits (x.leftShimmerBuffer, y.leftShimmerBuffer));
    EXPECT_TRUE (sameBits (x.rightShimmerBuffer, y.rightShimmerBuffer));
    EXPECT_EQ (x.leftShimmerWrite, y.leftShimmerWrite);
    EXPECT_EQ (x.rightShimmerWrite, y.rightShimmerWrite);
    EXPECT_TRUE (sameBits (x.shimmerPhases, y.shimmerPhases)) << "shimmer phases";
    EXPECT_TRUE (sameBits (x.leftScatterBuffer, y.leftScatterBuffer));
    EXPECT_TRUE (sameBits (x.rightScatterBuffer, y.rightScatterBuffer));
    EXPECT_EQ (x.scatterWriteIndex, y.scatterWriteIndex);
    expectSameGrains (x.leftGrains, y.leftGrains);
    expectSameGrains (x.rightGrains, y.rightGrains);
    EXPECT_TRUE (sameBits (x.grainCountdown, y.grainCountdown)) << "grain countdown";

    EXPECT_TRUE (a.rng == b.rng) << "random draws";
    EXPECT_TRUE (sameBits (a.chopPhase, b.chopPhase)) << "chop phase";
    EXPECT_TRUE (sameBits (a.chopGain, b.chopGain)) << "chop gain";
    EXPECT_TRUE (sameBits (a.lfoPhases, b.lfoPhases)) << "modulation phases";
    for (auto member : smoothedMembers)
        EXPECT_TRUE (sameBits (a.*member, b.*member)) << "smoothed values";
    EXPECT_TRUE (sameBits (a.levelEnvelope, b.levelEnvelope)) << "meter";
    EXPECT_EQ (a.silentWrites, b.silentWrites);
}

/** Both processors driven alike, compared after each step. */
class Session
{
public:
    Session (double sampleRate, int blockSize, const std::vector<std::pair<const char*, float>>& settings)
        : rate (sampleRate), block (blockSize), resting (preparedProcessor (sampleRate, blockSize)), full (preparedProcessor (sampleRate, blockSize))
    {
        full->path = vorra::plugins::kelm::Path::alwaysFull;
        for (const auto& [id, value] : settings)
            set (id, value);
        jumpSmoothingToParameters (*resting);
        jumpSmoothingToParameters (*full);
    }

    void set (const char* id, float value)
    {
        setPlainValue (*resting, id, value);
        setPlainValue (*full, id, value);
    }

    /** Plays a signal in blocks of the session's size, the first block at its start. */
    void play (const Stereo& input, bool mono = false)
    {
        Stereo a, b;
        if (mono)
        {
            a = b = { input.left, {} };
            playMono (*resting, a.left);
            playMono (*full, b.left);
        }
        else
        {
            a = run (*resting, input, block);
            b = run (*full, input, block);
        }
        for (auto side : { &Stereo::left, &Stereo::right })
        {
            const auto& x = a.*side;
            const auto& y = b.*side;
            for (size_t i = 0; i < x.size(); ++i)
                if (! sameBits (x[i], y[i]))
                {
                    ADD_FAILURE() << "output differs at sample " << played + i << " of the " << (side == &Stereo::left ? "left" : "right")
                                  << " side: " << x[i] << " at rest against " << y[i];
                    break;
                }
        }
        played += input.left.size();
        expectSameState (*resting, *full);
    }

    void silence (double seconds) { play (testing_helpers::silence (samples (seconds))); }

    /** Noise at about -6 dBFS on both sides, each its own. */
    void music (double seconds)
    {
        auto s = testing_helpers::silence (samples (seconds));
        for (auto* side : { &s.left, &s.right })
            for (auto& x : *side)
            {
                noiseState = noiseState * 1664525u + 1013904223u;
                x = static_cast<float> (static_cast<std::int32_t> (noiseState) >> 8) / 16777216.0f;
            }
        play (s);
    }

    /** One block of silence but for one sample at `position`, on the left side. */
    void oneSampleInABlock (int position, float value = 0.5f)
    {
        auto s = testing_helpers::silence (static_cast<size_t> (block));
        s.left[static_cast<size_t> (position)] = value;
        play (s);
    }

    void prepare()
    {
        resting->prepareToPlay (rate, block);
        full->prepareToPlay (rate, block);
        expectSameState (*resting, *full);
    }

    void release()
    {
        resting->releaseResources();
        full->releaseResources();
        expectSameState (*resting, *full);
    }

    size_t samples (double seconds) const { return static_cast<size_t> (seconds * rate); }

    const double rate;
    const int block;
    std::unique_ptr<VorraAudioProcessor> resting, full;

private:
    void playMono (VorraAudioProcessor& p, std::vector<float>& channel)
    {
        juce::MidiBuffer midi;
        for (size_t start = 0; start < channel.size(); start += static_cast<size_t> (block))
        {
            float* channels[] = { channel.data() + start };
            juce::AudioBuffer<float> buffer (channels, 1, static_cast<int> (std::min<size_t> (static_cast<size_t> (block), channel.size() - start)));
            p.processBlock (buffer, midi);
        }
    }

    size_t played = 0;
    std::uint32_t noiseState = 12345;
};

using Settings = std::vector<std::pair<const char*, float>>;

/** A small, dull, short-lived wash: its sound dies within a second or so. */
const Settings shortTail { { ID::size, 0.0f }, { ID::gravity, 0.0f }, { ID::damping, 1.0f } };

/** The same with grains, drift, shimmer and the gate all running. */
const Settings shortTailEveryStage { { ID::size, 0.0f }, { ID::gravity, 0.0f }, { ID::damping, 1.0f }, { ID::shimmer, 0.6f },
                                     { ID::scatter, 0.7f }, { ID::drift, 1.0f }, { ID::chop, 0.6f }, { ID::mix, 0.8f } };

/** Long enough after the sound for the engine to be silent and to rest a while: the
    tail, then every ring written through once, at the slowest rate measured. */
constexpr double pastTheTail = 10.0;

enum class Rests
{
    yes,
    no
};

struct RestCase
{
    const char* name;
    Settings settings;
    Rests rests;
    std::function<void (Session&)> script;
};

const RestCase restCases[] = {
    { "music, a gap longer than the tail, music", shortTail, Rests::yes,
      [] (Session& s) { s.music (0.5); s.silence (pastTheTail); s.music (0.5); s.silence (1.0); } },
    { "gaps shorter than the tail", shortTail, Rests::no,
      [] (Session& s) { s.music (0.5); s.silence (0.3); s.music (0.2); s.silence (0.02); s.music (0.2); } },
    { "the defaults' long tail, then rest", {}, Rests::yes,
      [] (Session& s) { s.music (0.5); s.silence (45.0); s.music (0.2); } },
    { "a glide begun before a gap goes on through it", shortTail, Rests::yes,
      [] (Session& s)
      {
          s.music (0.5);
          s.set (ID::size, 1.0f);
          s.set (ID::mix, 0.9f);
          s.set (ID::damping, 0.2f);
          s.set (ID::shimmer, 0.5f);
          s.silence (pastTheTail);
          s.music (0.5);
      } },
    { "parameters and freeze changed at rest", shortTail, Rests::yes,
      [] (Session& s)
      {
          s.music (0.3);
          s.silence (pastTheTail);
          s.set (ID::scatter, 0.8f);
          s.set (ID::chop, 0.7f);
          s.set (ID::drift, 1.0f);
          s.silence (1.0);
          s.set (ID::freeze, 1.0f);
          s.music (0.5); // frozen over silent rings: nothing enters, the dry part plays
          s.set (ID::freeze, 0.0f);
          s.music (0.3);
          s.silence (0.5);
      } },
    { "one sample after a long rest, first and last in its block", shortTail, Rests::yes,
      [] (Session& s)
      {
          s.music (0.3);
          s.silence (pastTheTail);
          s.oneSampleInABlock (0);
          s.silence (pastTheTail);
          s.oneSampleInABlock (s.block - 1, -0.25f);
          s.silence (0.5);
      } },
    { "grains, drift, shimmer and the gate mid-flight when the rest begins", shortTailEveryStage, Rests::yes,
      [] (Session& s) { s.music (0.5); s.silence (pastTheTail); s.music (0.5); s.silence (0.5); } },
    { "prepared and released at rest, released while sounding", shortTailEveryStage, Rests::yes,
      [] (Session& s)
      {
          s.music (0.3);
          s.silence (pastTheTail);
          s.release();
          s.silence (0.2);
          s.prepare();
          s.silence (0.2);
          s.music (0.3);
          s.release(); // the rings are cleared: the next silence rests at once
          s.silence (0.2);
          s.music (0.2);
      } },
    { "released at rest again and again, a grain's draw among what the blocks before leave to move on", shortTailEveryStage, Rests::yes,
      [] (Session& s)
      {
          s.music (0.3);
          s.silence (pastTheTail);
          for (int i = 1; i <= 12; ++i)
          {
              s.silence (0.005 * i);
              s.release();
          }
          s.music (0.2);
      } },
    { "denormal, non-finite and negative-zero input at rest", shortTail, Rests::yes,
      [] (Session& s)
      {
          s.music (0.3);
          s.silence (pastTheTail);
          auto odd = testing_helpers::silence (s.samples (0.5));
          for (size_t i = 0; i < odd.left.size(); ++i)
          {
              odd.left[i] = i % 3 == 0 ? std::numeric_limits<float>::denorm_min() : -1.0e-40f;
              odd.right[i] = i % 7 == 0 ? std::numeric_limits<float>::infinity() : (i % 5 == 0 ? std::numeric_limits<float>::quiet_NaN() : -0.0f);
          }
          s.play (odd);
          s.silence (pastTheTail);
          s.play ({ std::vector<float> (s.samples (0.5), -0.0f), std::vector<float> (s.samples (0.5), -0.0f) });
          s.music (0.2);
      } },
    { "a frozen wash rings on; released, it dies and rests", shortTail, Rests::yes,
      [] (Session& s)
      {
          s.music (0.3);
          s.set (ID::freeze, 1.0f);
          s.silence (1.0);
          s.music (0.2);
          s.set (ID::freeze, 0.0f);
          s.silence (pastTheTail);
          s.music (0.2);
      } },
    { "one channel", shortTailEveryStage, Rests::yes,
      [] (Session& s)
      {
          s.play ({ std::vector<float> (s.samples (0.3), 0.4f), {} }, true);
          s.play ({ std::vector<float> (s.samples (pastTheTail), 0.0f), {} }, true);
          s.play ({ std::vector<float> (s.samples (0.3), -0.4f), {} }, true);
      } },
};

void playCase (const RestCase& c, double rate, int block)
{
    Session session (rate, block, c.settings);
    c.script (session);
    EXPECT_EQ (session.full->samplesAtRest, 0u);
    if (c.rests == Rests::yes)
        EXPECT_GT (session.resting->samplesAtRest, 0u) << "the rest path never ran";
    else
        EXPECT_EQ (session.resting->samplesAtRest, 0u) << "rested before the tail had died";
}
} // namespace

TEST (RestPath, EveryCaseGivesTheFullPathsBitsAndState)
{
    for (const auto& c : restCases)
    {
        SCOPED_TRACE (c.name);
        playCase (c, 44100.0, 512);
    }
}

TEST (RestPath, EveryRateAndBlockSize)
{
    // The cases that cross in and out of rest most, at each rate and block size.
    const std::pair<double, int> formats[] = { { 44100.0, 1 },   { 48000.0, 32 },   { 96000.0, 333 },  { 192000.0, 512 },
                                               { 44100.0, 8192 }, { 192000.0, 8192 }, { 48000.0, 333 }, { 96000.0, 1 } };
    for (const auto& [rate, block] : formats)
        for (const auto* name : { "one sample after a long rest, first and last in its block",
                                  "grains, drift, shimmer and the gate mid-flight when the rest begins" })
        {
            const auto& c = *std::find_if (std::begin (restCases), std::end (restCases), [&] (const RestCase& r) { return std::strcmp (r.name, name) == 0; });
            SCOPED_TRACE (testing::Message() << c.name << " at " << rate << " Hz in blocks of " << block);
            playCase (c, rate, block);
        }
}

TEST (RestPath, RestsWithinTheLongestRingAndABlockOfExactSilence)
{
    // Once the output is exactly 0, the engine rests as soon as every ring has been
    // written through with it.
    constexpr int block = 256;
    auto p = preparedProcessor (48000.0, block);
    for (const auto& [id, value] : shortTail)
        setPlainValue (*p, id, value);
    jumpSmoothingToParameters (*p);
    run (*p, Stereo { std::vector<float> (4800, 0.5f), std::vector<float> (4800, -0.5f) }, block);

    size_t lastSounding = 0, firstResting = 0;
    for (size_t b = 1; firstResting == 0 && b < 10000; ++b)
    {
        const auto out = run (*p, silence (block), block);
        if (firstNonZero (out.left) < out.left.size() || firstNonZero (out.right) < out.right.size())
            lastSounding = b;
        if (p->samplesAtRest > 0)
            firstResting = b;
    }
    ASSERT_GT (firstResting, 0u) << "never rested";
    EXPECT_LE ((firstResting - lastSounding - 1) * block, static_cast<size_t> (vorra::plugins::kelm::longestRing + block));
}

TEST (RestPath, PhaseRunsGiveTheBitsOfSteppingOneByOne)
{
    // A block at rest moves the phases on by many steps at once: four lanes together
    // where every sum rounds alike, otherwise each in runs of steps that round alike.
    // Against the steps taken one by one: every modulation step at the rates a host may
    // run, the shimmer heads' step, steps of every size (ties with a binade's grid among
    // them), from phases across every binade, near 1 and near the powers of two, over
    // counts from a sample to many that cross binades and wrap many times.
    using vorra::plugins::kelm::steppedPhase;
    using vorra::plugins::kelm::stepPhases;
    using vorra::plugins::kelm::wrapPhase;
    std::vector<float> steps { vorra::plugins::kelm::shimmerPhaseStep, 0x1p-20f, 0x1.8p-20f, 0.3f, 0.26f, 1.0e-9f, 0.0f };
    for (const float rate : { 22050.0f, 44100.0f, 48000.0f, 96000.0f, 192000.0f, 768000.0f })
        for (const float hz : { 0.03f, 0.05f, 0.12f, 0.19f, 0.21f, 0.26f, 0.30f })
            steps.push_back (hz / rate);
    std::mt19937 random (7);
    for (int i = 0; i < 40; ++i)
        steps.push_back (std::ldexp (std::uniform_real_distribution<float> (1.0f, 2.0f) (random), -std::uniform_int_distribution<int> (2, 30) (random)));

    std::vector<float> starts { 0.0f, 0x1p-70f, 0x1p-64f, 0.5f, std::nextafter (0.5f, 0.0f), std::nextafter (1.0f, 0.0f), 0.25f, 0.999f };
    for (int i = 0; i < 20; ++i)
        starts.push_back (std::ldexp (std::uniform_real_distribution<float> (1.0f, 2.0f) (random), -std::uniform_int_distribution<int> (1, 40) (random)));

    const auto oneByOne = [] (float phase, float step, int count)
    {
        for (int n = 0; n < count; ++n)
            phase = wrapPhase (phase + step);
        return phase;
    };
    for (const float step : steps)
        for (size_t first = 0; first < starts.size(); first += 8)
            for (const int count : { 1, 2, 31, 32, 96, 1000, 8192, 100000 })
            {
                // Eight modulation lanes from these starts, the heads from the first four.
                std::array<float, 8> modulation;
                std::array<float, 4> heads;
                for (size_t k = 0; k < 8; ++k)
                    modulation[k] = starts[(first + k) % starts.size()];
                std::copy_n (modulation.begin(), 4, heads.begin());
                const auto modulationBefore = modulation;
                std::array<float, 8> modulationSteps;
                modulationSteps.fill (step);
                stepPhases (modulation, modulationSteps, heads, count);

                for (size_t k = 0; k < 8; ++k)
                {
                    const float start = modulationBefore[k], expected = oneByOne (start, step, count);
                    ASSERT_TRUE (sameBits (modulation[k], expected)) << "step " << step << " from " << start << " by " << count
                                                                     << ": " << modulation[k] << " for " << expected;
                    ASSERT_TRUE (sameBits (steppedPhase (start, step, count), expected)) << "in runs, step " << step << " from " << start;
                    if (k < 4)
                    {
                        ASSERT_TRUE (sameBits (heads[k], oneByOne (start, vorra::plugins::kelm::shimmerPhaseStep, count)))
                            << "a head from " << start << " by " << count;
                    }
                }
            }
}

TEST (RestPath, ChopGateAtRestGivesTheBitsOfSteppingOneByOne)
{
    // At rest the gate's phase moves a block at a time and its gain is looked up in the
    // glides kept from earlier cycles. Against chopGate sample by sample: rates that put
    // the phase's steps on the floats' grid (so a block's sums are exact across powers of
    // two, and one crosses the edge at 0.5) and rates that do not, blocks from one sample
    // to longer than a glide, and a memo too short to hold a whole glide.
    using namespace vorra::plugins::kelm;
    struct Case
    {
        const char* name;
        float increment;
        float phase;
        int memoLength;
    };
    const Case cases[] = {
        { "steps on the grid, crossing the edge", 0x1p-12f, 0.5f - 0x1p-8f, ChopGlides::longest },
        { "steps on the grid, from 0", 0x1p-14f, 0.0f, ChopGlides::longest },
        { "2 Hz at 48 kHz", 2.0f / 48000.0f, 0.3f, ChopGlides::longest },
        { "8 Hz at 44.1 kHz", 8.0f / 44100.0f, 0.9f, ChopGlides::longest },
        { "8 Hz at 44.1 kHz, a short memo", 8.0f / 44100.0f, 0.9f, 16 },
        { "off", 0.0f, 0.0f, ChopGlides::longest },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        BlockValues b;
        b.chopIncrement = c.increment;
        b.chopRate = c.increment > 0.0f ? c.increment * 48000.0f : 0.0f;
        ChopGlides glides;
        glides.prepare();
        for (auto& glide : glides.towards)
            glide.gains.resize (static_cast<size_t> (c.memoLength));

        float phase = c.phase, gain = 0.0f, expectedPhase = c.phase, expectedGain = 0.0f;
        std::mt19937 random (3);
        for (int block = 0; block < 3000; ++block)
        {
            const int length = std::uniform_int_distribution<int> (1, 700) (random);
            restChopGate (phase, gain, glides, b, length);
            for (int n = 0; n < length; ++n)
                chopGate (expectedPhase, expectedGain, b);
            ASSERT_TRUE (sameBits (phase, expectedPhase) && sameBits (gain, expectedGain))
                << "block " << block << ": phase " << phase << " for " << expectedPhase << ", gain " << gain << " for " << expectedGain;
        }
    }
}
