#pragma once

// What every fuzz target shares: the entry point libFuzzer calls for each input (each
// target defines it; FuzzTarget.cpp starts the framework once before the first), and a
// check that stops on a broken invariant, so that libFuzzer keeps the input.
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

/** Aborts with the invariant's description when the condition does not hold. */
void require (bool condition, const char* what);
