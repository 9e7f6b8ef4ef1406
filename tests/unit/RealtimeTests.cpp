// processBlock on the audio thread: no heap allocation, no lock, no blocking call.
// This binary replaces the global allocation functions and interposes the pthread
// locking and waiting calls, counting them on the thread that runs the blocks.
#include "TestHelpers.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <pthread.h>
#include <sched.h>
#include <semaphore.h>

#include <cstdlib>
#include <new>

using namespace testing_helpers;

namespace
{
// Counts heap and locking calls while a thread has its watching flag set. The replaced operators
// and the interposed functions first report to noteAllocation or noteLock, then do the real work
// through malloc and free or through the next definition of the same symbol. A test zeroes the
// counters, raises the flag around the code under test only, and lowers it before any assertion,
// because the test framework may allocate too. Flag and counters are thread local, so work on
// other threads leaves the results alone.
thread_local bool watching = false;
// Counts frees as well as allocations, so one new with its delete adds 2.
thread_local long allocations = 0;
thread_local long lockCalls = 0;

// Runs inside operator new and delete, so it must not allocate itself: that would call it again
// without end.
void noteAllocation() noexcept
{
    if (watching)
        ++allocations;
}

void noteLock() noexcept
{
    if (watching)
        ++lockCalls;
}

template <typename Fn>
Fn realFunction (const char* name)
{
    // RTLD_NEXT searches the objects loaded after this one, so a wrapper finds the library's
    // function and not itself. The cast is unchecked: Fn must match the real signature.
    return reinterpret_cast<Fn> (dlsym (RTLD_NEXT, name));
}
} // namespace

//==============================================================================
void* operator new (std::size_t size)
{
    noteAllocation();
    // malloc (0) may return null, which would turn a valid request for zero bytes into bad_alloc,
    // so at least one byte is asked for.
    if (void* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}
// Forwards without counting, so an array allocation is counted once.
void* operator new[] (std::size_t size) { return operator new (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    noteAllocation();
    // A failure comes back as null here, as the nothrow form promises.
    return std::malloc (size == 0 ? 1 : size);
}
void* operator new[] (std::size_t size, const std::nothrow_t& t) noexcept { return operator new (size, t); }
void* operator new (std::size_t size, std::align_val_t align)
{
    noteAllocation();
    // Rounds the size up to a multiple of the alignment, as aligned_alloc wants. With size 40 and
    // alignment 32, (40 + 31) & ~31 gives 64.
    if (void* p = std::aligned_alloc (static_cast<std::size_t> (align), (size + static_cast<std::size_t> (align) - 1) & ~(static_cast<std::size_t> (align) - 1)))
        return p;
    throw std::bad_alloc();
}
void* operator new[] (std::size_t size, std::align_val_t align) { return operator new (size, align); }
// <new> declares the sized forms only where the compiler uses them (clang wants
// -fsized-deallocation); they are replaced either way, so the count never depends on it.
#if ! defined (__cpp_sized_deallocation)
void operator delete (void* p, std::size_t) noexcept;
void operator delete[] (void* p, std::size_t) noexcept;
void operator delete (void* p, std::size_t, std::align_val_t) noexcept;
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept;
#endif

// Memory from malloc and from aligned_alloc both goes back through free, so all the delete forms
// share this body.
void operator delete (void* p) noexcept { noteAllocation(), std::free (p); }
void operator delete[] (void* p) noexcept { noteAllocation(), std::free (p); }
void operator delete (void* p, std::size_t) noexcept { noteAllocation(), std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { noteAllocation(), std::free (p); }
void operator delete (void* p, std::align_val_t) noexcept { noteAllocation(), std::free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { noteAllocation(), std::free (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { noteAllocation(), std::free (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { noteAllocation(), std::free (p); }

// C linkage keeps the names unmangled, so that calls to the pthread functions bind to these
// wrappers.
extern "C"
{
int pthread_mutex_lock (pthread_mutex_t* m)
{
    // Looked up on the first call only; later calls reuse the pointer.
    static auto real = realFunction<int (*) (pthread_mutex_t*)> ("pthread_mutex_lock");
    noteLock();
    return real (m);
}
int pthread_mutex_trylock (pthread_mutex_t* m)
{
    static auto real = realFunction<int (*) (pthread_mutex_t*)> ("pthread_mutex_trylock");
    // Counted before the attempt, so a trylock that fails counts too.
    noteLock();
    return real (m);
}
int pthread_rwlock_rdlock (pthread_rwlock_t* l)
{
    static auto real = realFunction<int (*) (pthread_rwlock_t*)> ("pthread_rwlock_rdlock");
    noteLock();
    return real (l);
}
int pthread_rwlock_wrlock (pthread_rwlock_t* l)
{
    static auto real = realFunction<int (*) (pthread_rwlock_t*)> ("pthread_rwlock_wrlock");
    noteLock();
    return real (l);
}
int pthread_cond_wait (pthread_cond_t* c, pthread_mutex_t* m)
{
    static auto real = realFunction<int (*) (pthread_cond_t*, pthread_mutex_t*)> ("pthread_cond_wait");
    noteLock();
    return real (c, m);
}
int sem_wait (sem_t* s)
{
    static auto real = realFunction<int (*) (sem_t*)> ("sem_wait");
    noteLock();
    return real (s);
}
int sched_yield()
{
    static auto real = realFunction<int (*)()> ("sched_yield");
    noteLock(); // what a spin lock does while it waits
    return real();
}
}

//==============================================================================
TEST (Realtime, TheCountersSeeWhatTheyCount)
{
    watching = true;
    allocations = lockCalls = 0;
    {
        auto* leak = new int (3);
        delete leak;
        std::mutex m;
        std::lock_guard<std::mutex> lock (m);
        juce::CriticalSection cs;
        const juce::ScopedLock sl (cs);
        juce::String built ("size");
    }
    // Lowered after the inner scope has closed, so that the string's release is counted as well.
    watching = false;
    // The int gives 2, one for new and one for delete, so reaching 3 needs the string's storage
    // too. The two locks come from the std::mutex and the CriticalSection.
    EXPECT_GE (allocations, 3);
    EXPECT_GE (lockCalls, 2);
}

TEST (Realtime, ProcessBlockNeitherAllocatesNorLocks)
{
    for (double rate : { 44100.0, 48000.0, 96000.0, 192000.0 })
        for (int blockSize : { 1, 64, 512, 4096 })
        {
            SCOPED_TRACE (testing::Message() << rate << " Hz, block " << blockSize);
            auto p = preparedProcessor (rate, blockSize);
            for (auto* id : smoothedParameterIds)
                setPlainValue (*p, id, 1.0f);
            // Puts the smoothed values at their targets, so the first block already runs with
            // everything at 1.
            jumpSmoothingToParameters (*p);

            juce::AudioBuffer<float> buffer (2, blockSize);
            juce::MidiBuffer midi;
            juce::Random random (1);
            const int blocks = blockSize >= 512 ? 1000 : 3000;

            // Zeroed once per format: the counts add up over all its blocks, and a single stray
            // call in any of them fails the check.
            allocations = lockCalls = 0;
            for (int b = 0; b < blocks; ++b)
            {
                // Fresh noise from -0.5 up to 0.5 is written before each block, outside the
                // watched stretch.
                for (int ch = 0; ch < 2; ++ch)
                    for (int n = 0; n < blockSize; ++n)
                        buffer.setSample (ch, n, random.nextFloat() - 0.5f);
                // Freeze is switched on halfway, at block 500 of 1000 or 1500 of 3000, so the
                // change itself is met by a watched block.
                if (b == blocks / 2)
                    setPlainValue (*p, ID::freeze, 1.0f);
                watching = true;
                p->processBlock (buffer, midi);
                watching = false;
            }
            EXPECT_EQ (allocations, 0);
            EXPECT_EQ (lockCalls, 0);
            EXPECT_TRUE (p->engine.leftGrains[0].active || p->engine.leftGrains[1].active) << "the grains ran";
        }
}

TEST (Realtime, TheRestPathNeitherAllocatesNorLocks)
{
    // At rest grains still start and draw on their countdown, and the gate still runs.
    auto p = preparedProcessor (48000.0, 256);
    for (const auto& [id, value] : { std::pair { ID::size, 0.0f }, { ID::gravity, 0.0f }, { ID::scatter, 0.8f }, { ID::chop, 0.7f }, { ID::drift, 1.0f } })
        setPlainValue (*p, id, value);
    jumpSmoothingToParameters (*p);

    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    allocations = lockCalls = 0;
    for (int b = 0; b < 4000; ++b)
    {
        // processBlock writes its output into the same buffer, so without this the last output
        // would return as input and the engine would not see silence.
        buffer.clear();
        // Hits blocks 0, 1500 and 3000. At 256 samples and 48 kHz that leaves 8 seconds between
        // impulses for the sound to die away.
        if (b % 1500 == 0)
            buffer.setSample (0, 0, 0.5f); // the full path, then rest again
        watching = true;
        p->processBlock (buffer, midi);
        watching = false;
    }
    EXPECT_EQ (allocations, 0);
    EXPECT_EQ (lockCalls, 0);
    EXPECT_GT (p->samplesAtRest, 0u) << "the rest path ran";
}
