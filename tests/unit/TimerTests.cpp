// The framework's timers as the shared code builds them on Linux: counted down in the
// message thread's event loop, with no thread of their own.
#include "EditorTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

namespace
{
struct CountingTimer : juce::Timer
{
    std::function<void (CountingTimer&)> onTick = [] (CountingTimer&) {};
    int ticks = 0;
    bool allOnMessageThread = true;

    ~CountingTimer() override { stopTimer(); }

    void timerCallback() override
    {
        ++ticks;
        allOnMessageThread = allOnMessageThread && juce::MessageManager::getInstance()->isThisTheMessageThread();
        onTick (*this);
    }
};

bool anyThreadNamed (const std::string& name)
{
    for (const auto& task : std::filesystem::directory_iterator ("/proc/self/task"))
    {
        std::ifstream comm (task.path() / "comm");
        std::string threadName;
        std::getline (comm, threadName);
        if (threadName == name)
            return true;
    }
    return false;
}

TEST (Timers, FireOnTheMessageThreadAsStartedAndStoppedFromAnywhere)
{
    CountingTimer repeating, fromAnotherThread, stoppedAtOnce, oneShot, restartedAfterAnEmptyQueue;
    oneShot.onTick = [] (CountingTimer& t) { t.stopTimer(); };
    std::atomic<bool> delayedCall { false };

    // The queue empties (the timerfd is disarmed), then a timer starts again.
    stoppedAtOnce.startTimer (5);
    stoppedAtOnce.stopTimer();
    testing_helpers::deliverMessagesFor (30);
    restartedAfterAnEmptyQueue.startTimer (10);

    repeating.startTimer (10);
    oneShot.startTimer (15);
    juce::Timer::callAfterDelay (20, [&] { delayedCall = true; });
    std::thread ([&] { fromAnotherThread.startTimer (10); }).join();

    testing_helpers::deliverMessagesFor (400);

    EXPECT_GE (repeating.ticks, 3);
    EXPECT_GE (fromAnotherThread.ticks, 3);
    EXPECT_GE (restartedAfterAnEmptyQueue.ticks, 3);
    EXPECT_EQ (oneShot.ticks, 1);
    EXPECT_EQ (stoppedAtOnce.ticks, 0);
    EXPECT_TRUE (delayedCall);
    for (auto* t : { &repeating, &fromAnotherThread, &oneShot, &restartedAfterAnEmptyQueue })
        EXPECT_TRUE (t->allOnMessageThread);

    // Nothing counts them down on the side: a firing wakes the message thread alone.
    EXPECT_FALSE (anyThreadNamed ("JUCE Timer"));
}
} // namespace
