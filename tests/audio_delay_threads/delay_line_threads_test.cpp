#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <thread>
#include <vector>

#include "audio/delay/delay_line.h"

namespace {

using platform::PlatformClock;
using TimePoint = PlatformClock::time_point;

constexpr std::uint32_t kRate = 8000;
constexpr std::uint32_t kChunk = 320;

// The recording and playback threads run flat out on a made-up clock while a
// third thread changes the delay, short and long (the memory grows under
// their feet). What counts: no race (ThreadSanitizer), no crash, and the line
// still heads for the last delay set.
TEST(DelayLineThreads, DelayChangesFromAnotherThreadWhileBothSidesRun) {
    std::atomic<std::uint64_t> written{0};
    std::atomic<std::uint64_t> read{0};
    unaDelayLine line(
        {kRate, 16, 1}, 1.0,
        [](double frame) {
            return std::optional(TimePoint{} +
                                 std::chrono::microseconds(std::int64_t(frame * 1e6 / kRate)));
        },
        [&read] {
            return std::optional(TimePoint{} + std::chrono::microseconds(std::int64_t(
                                                   double(read.load()) * 1e6 / kRate + 1e5)));
        });
    constexpr std::uint64_t kFrames = kRate * 300;  // five minutes of audio
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        std::vector<std::uint8_t> chunk(kChunk * 2, 0x10);
        while (written.load() < kFrames && !stop.load()) {
            // Keep the recording ahead of playback by up to two minutes.
            if (written.load() > read.load() + 120 * kRate) {
                std::this_thread::yield();
                continue;
            }
            line.write(chunk.data(), int(chunk.size()));
            written += kChunk;
        }
    });
    std::thread reader([&] {
        std::vector<std::uint8_t> out(kChunk * 2);
        while (read.load() + kChunk < kFrames && !stop.load()) {
            if (read.load() + kChunk > written.load()) {
                std::this_thread::yield();
                continue;
            }
            line.read(out.data(), int(out.size()));
            read += kChunk;
        }
    });
    std::mt19937 random(14);
    std::uniform_real_distribution<double> delay(0.05, 90.0);
    double last = 1.0;
    for (int i = 0; i < 200; ++i) {
        last = i % 10 == 9 ? delay(random) : 1.0 + delay(random) / 100.0;
        line.setDelay(last);
        (void)line.statistics();
        std::this_thread::yield();
    }
    writer.join();
    stop = true;
    reader.join();
    EXPECT_DOUBLE_EQ(line.delay(), last);
}

}  // namespace
