#pragma once

// What the processBlock benchmarks report besides Google Benchmark's own times.

#include <benchmark/benchmark.h>

#include <ctime>

namespace vorra::bench
{
inline double threadCpuSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double> (t.tv_sec) + 1.0e-9 * static_cast<double> (t.tv_nsec);
}

/** Per stereo sample and against real time, on the CPU time of the one core used. */
inline void reportPerSample (benchmark::State& state, double cpuSeconds, double samples, double sampleRate)
{
    state.counters["ns_per_sample"] = cpuSeconds * 1.0e9 / samples;
    state.counters["x_realtime"] = samples / sampleRate / cpuSeconds;
}
} // namespace vorra::bench
