/* The benchmarks' material, shared by the processBlock benchmarks and the benchmark
 * hosts (C and C++ include it alike; it needs only the C library): a music-like
 * stereo signal at 48 kHz, the three settings measured, and the glide they are
 * measured through.
 *
 * The signal: pink noise (Paul Kellet's filter over a fixed integer generator, each
 * side its own), scaled so that its peak over the first 60 s is -12 dBFS, plus a
 * plucked tone every 2 s from 0 on (A3 on the left, E4 on the right, a few decaying
 * harmonics, peak -6 dBFS). Every call gives the same samples on every machine with
 * the same C library; a shorter call gives a prefix of a longer one.
 */
#ifndef VORRA_MUSIC_LIKE_INPUT_H
#define VORRA_MUSIC_LIKE_INPUT_H

#include <math.h>
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#define VORRA_MUSIC_RATE 48000
#define VORRA_MUSIC_PLUCK_FRAMES (2 * VORRA_MUSIC_RATE)
#define VORRA_MUSIC_NOISE_NORMALISED_FRAMES (60 * VORRA_MUSIC_RATE)

typedef struct
{
    uint32_t state;
    double b[7];
} VorraPinkNoise;

static inline void vorraPinkNoiseStart (VorraPinkNoise* noise, uint32_t seed)
{
    memset (noise, 0, sizeof *noise);
    noise->state = seed;
}

static inline double vorraPinkNoiseNext (VorraPinkNoise* noise)
{
    noise->state ^= noise->state << 13; /* xorshift32 */
    noise->state ^= noise->state >> 17;
    noise->state ^= noise->state << 5;
    const double white = (double) noise->state / 2147483648.0 - 1.0;
    double* b = noise->b;
    b[0] = 0.99886 * b[0] + white * 0.0555179;
    b[1] = 0.99332 * b[1] + white * 0.0750759;
    b[2] = 0.96900 * b[2] + white * 0.1538520;
    b[3] = 0.86650 * b[3] + white * 0.3104856;
    b[4] = 0.55000 * b[4] + white * 0.5329522;
    b[5] = -0.7616 * b[5] - white * 0.0168980;
    const double pink = b[0] + b[1] + b[2] + b[3] + b[4] + b[5] + b[6] + white * 0.5362;
    b[6] = white * 0.115926;
    return pink;
}

/* One pluck of the given pitch, VORRA_MUSIC_PLUCK_FRAMES long, at a peak of -6 dBFS. */
static inline void vorraPluck (float* out, double hertz)
{
    const double twoPi = 6.283185307179586;
    double peak = 0.0;
    for (int n = 0; n < VORRA_MUSIC_PLUCK_FRAMES; ++n)
    {
        const double t = (double) n / VORRA_MUSIC_RATE;
        double sum = 0.0;
        for (int k = 1; k <= 6; ++k) /* brighter at the attack: higher harmonics die sooner */
            sum += exp (-t * (2.0 + 1.5 * k)) / k * sin (twoPi * k * hertz * t);
        out[n] = (float) sum;
        peak = fmax (peak, fabs (sum));
    }
    const double scale = 0.501187 / peak; /* -6 dBFS */
    for (int n = 0; n < VORRA_MUSIC_PLUCK_FRAMES; ++n)
        out[n] = (float) (out[n] * scale);
}

/* Fills frames samples of each side. */
static inline void vorraMusicLikeInput (float* left, float* right, long frames)
{
    float* sides[2] = { left, right };
    const double pitches[2] = { 220.0, 329.6275569128699 }; /* A3, E4 */
    const uint32_t seeds[2] = { 0x2545f491u, 0x9e3779b9u };

    for (int side = 0; side < 2; ++side)
    {
        float* out = sides[side];
        /* The first pluck where it fits, then every later one copied from it. */
        if (frames >= VORRA_MUSIC_PLUCK_FRAMES)
            vorraPluck (out, pitches[side]);
        else
        {
            static float first[VORRA_MUSIC_PLUCK_FRAMES];
            vorraPluck (first, pitches[side]);
            memcpy (out, first, (size_t) frames * sizeof (float));
        }
        for (long n = VORRA_MUSIC_PLUCK_FRAMES; n < frames; ++n)
            out[n] = out[n - VORRA_MUSIC_PLUCK_FRAMES];

        VorraPinkNoise noise;
        vorraPinkNoiseStart (&noise, seeds[side]);
        double peak = 0.0;
        for (long n = 0; n < VORRA_MUSIC_NOISE_NORMALISED_FRAMES; ++n)
            peak = fmax (peak, fabs (vorraPinkNoiseNext (&noise)));
        const double scale = 0.251189 / peak; /* -12 dBFS */
        vorraPinkNoiseStart (&noise, seeds[side]);
        for (long n = 0; n < frames; ++n)
            out[n] = (float) (out[n] + scale * vorraPinkNoiseNext (&noise));
    }
}

/* The settings measured: plain parameter values (every range is 0 to 1), the rest at
   their defaults. */
typedef struct
{
    const char* id;
    float value;
} VorraParameterValue;

typedef struct
{
    const char* name;
    int count;
    VorraParameterValue values[9];
} VorraBenchSetting;

static const VorraBenchSetting vorraBenchSettings[] = {
    { "defaults", 0, { { NULL, 0.0f } } },
    /* A typical long ambient setting: a large, slow, dark-ish space, fully wet. */
    { "long-ambient", 5, { { "size", 0.9f }, { "gravity", 0.9f }, { "damping", 0.3f }, { "drift", 0.5f }, { "mix", 1.0f } } },
    { "every-stage", 7, { { "size", 1.0f }, { "gravity", 1.0f }, { "shimmer", 1.0f }, { "scatter", 1.0f },
                          { "chop", 1.0f }, { "drift", 1.0f }, { "mix", 1.0f } } },
};
#define VORRA_BENCH_SETTING_COUNT 3

/* The eight parameters that glide, with their defaults. */
static const VorraParameterValue vorraGlidingDefaults[8] = {
    { "size", 0.5f }, { "gravity", 0.72f }, { "damping", 0.45f }, { "shimmer", 0.0f },
    { "scatter", 0.0f }, { "chop", 0.0f }, { "drift", 0.0f }, { "mix", 0.5f },
};

/* Every state starts the same way: the setting's parameters set, the smoothing
   settled, and this much of the signal played so that the effect has rung up. What
   is measured follows: the signal from there on (settled and gliding) or silence. */
#define VORRA_RING_UP_SECONDS 10

/* The gliding state: every 400 blocks the host moves all eight gliding parameters
   0.1 towards the middle of their range and, 400 blocks later, back. The smoothing
   takes 0.0005 of the way a block, so no block measured is ever at rest. */
#define VORRA_GLIDE_FLIP_BLOCKS 400

/* A setting's value for a gliding parameter, moved (the other half of the glide) or not. */
static inline float vorraGlideValue (const VorraBenchSetting* setting, int parameter, int moved)
{
    float value = vorraGlidingDefaults[parameter].value;
    for (int i = 0; i < setting->count; ++i)
        if (strcmp (setting->values[i].id, vorraGlidingDefaults[parameter].id) == 0)
            value = setting->values[i].value;
    if (moved)
        value += value < 0.5f ? 0.1f : -0.1f;
    return value;
}

static inline const VorraBenchSetting* vorraFindBenchSetting (const char* name)
{
    for (int i = 0; i < VORRA_BENCH_SETTING_COUNT; ++i)
        if (strcmp (vorraBenchSettings[i].name, name) == 0)
            return &vorraBenchSettings[i];
    return NULL;
}

#endif
