/*
 * Kills the sound server under a running capture, a playing playback and a capture never started,
 * then checks that each stream reports halted within 2 s, gives a sound-server reason, has no
 * buffer left queued and refuses further buffers with that reason. After the halt, no notice may
 * come for half a second and the process must use little CPU, showing the driver threads wait
 * instead of spinning. The server's pid comes from the stack script's environment.
 */
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>
#include <ctime>

#include "pulse_test_support.h"

namespace platform {
namespace {

using namespace std::chrono_literals;
using testing::Channel;
using testing::insideSoundServerStack;
using testing::Notices;

constexpr WaveFormat kCd{WAVE_FORMAT_PCM, 2, 44100, 16};
constexpr std::uint32_t kChunkBytes = 882 * 4;

// CPU time of every thread in the process, compared with wall time to tell waiting from spinning.
std::chrono::duration<double> processCpuTime() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec);
}

// The server dies under a running capture, a running playback and a capture
// that was never started: each halts with its buffers back, says why, and the
// driver threads then wait quietly instead of spinning.
TEST(PulseServerLoss, StreamsHaltWithAReasonWhenTheServerDies) {
    if (!insideSoundServerStack()) {
        GTEST_SKIP() << "needs scripts/pulse_stack.sh or scripts/pipewire_stack.sh";
    }
    const char* pid = std::getenv("QV_PULSE_PID");
    ASSERT_NE(pid, nullptr);
    PulseWaveDriver driver;
    // Indices into the arrays below, also the stream numbers given to callbackFor, so notices say
    // which stream they came from; count is 3.
    enum { running, playing, idle, count };
    const WaveDirection directions[count] = {WaveDirection::capture, WaveDirection::playback,
                                             WaveDirection::capture};
    // Enough playback queued that it is still playing when the server goes.
    const std::size_t buffers[count] = {4, 60, 4};
    Notices notices;
    Channel ch[count];
    for (int s = 0; s < count; ++s) {
        const MmResult opened =
            driver.open({directions[s], WAVE_MAPPER, kCd, CALLBACK_EVENT, notices.callbackFor(s)},
                        ch[s].stream);
        ASSERT_EQ(opened, MMSYSERR_NOERROR) << driver.errorText(opened);
        ch[s].makeBuffers(buffers[s], kChunkBytes);
    }
    // Only running and playing get buffers added; idle has its buffers prepared but never added or
    // started.
    for (auto& b : ch[running].buffers) {
        ASSERT_EQ(ch[running].stream->add(b), MMSYSERR_NOERROR);
    }
    ASSERT_EQ(ch[running].stream->start(), MMSYSERR_NOERROR);
    for (auto& b : ch[playing].buffers) {
        ASSERT_EQ(ch[playing].stream->add(b), MMSYSERR_NOERROR);
    }
    // Data flows before the server goes.
    for (bool captured = false; !captured;) {
        const auto item = notices.next(5s);
        ASSERT_TRUE(item.has_value());
        if (item->stream == running && item->notice == WaveNotice::bufferDone) {
            captured = true;
            // The captured buffer is queued again so capture is still running when the server
            // dies.
            ASSERT_EQ(ch[running].stream->add(ch[running].buffers[item->user]), MMSYSERR_NOERROR);
        }
    }

    // SIGKILL gives the server no chance to close the streams itself.
    ASSERT_EQ(::kill(std::atoi(pid), SIGKILL), 0);
    const auto killedAt = std::chrono::steady_clock::now();
    const auto cpuAtKill = processCpuTime();
    bool halted[count] = {false, false, false};
    // Waits for a halted notice from all three streams; other notices such as bufferDone are
    // ignored, and each wait allows 10 s.
    while (!(halted[running] && halted[playing] && halted[idle])) {
        const auto item = notices.next(10s);
        ASSERT_TRUE(item.has_value()) << "halted: " << halted[0] << halted[1] << halted[2];
        if (item->notice == WaveNotice::halted) {
            halted[item->stream] = true;
        }
    }
    const auto haltTook = std::chrono::steady_clock::now() - killedAt;
    EXPECT_LT(haltTook, 2s);
    for (int s = 0; s < count; ++s) {
        SCOPED_TRACE(s);
        const MmResult why = ch[s].stream->status();
        EXPECT_NE(why, MMSYSERR_NOERROR);
        EXPECT_NE(driver.errorText(why).find("sound server"), std::string::npos)
            << driver.errorText(why);
        for (const auto& b : ch[s].buffers) {
            EXPECT_FALSE(b.hasFlag(WHDR_INQUEUE));
        }
        // A buffer added after the halt is refused with the same reason the stream reported.
        EXPECT_EQ(ch[s].stream->add(ch[s].buffers.front()), why);
    }
    // Quiet afterwards: no notice for half a second and hardly any CPU.
    const auto quietFrom = std::chrono::steady_clock::now();
    const auto cpuFrom = processCpuTime();
    EXPECT_FALSE(notices.next(500ms).has_value());
    const auto wall = std::chrono::steady_clock::now() - quietFrom;
    // Under 20% of one core during the quiet half second.
    EXPECT_LT(processCpuTime() - cpuFrom, wall * 0.2);
    // From the kill on, average CPU use stays under one core.
    EXPECT_LT(processCpuTime() - cpuAtKill, std::chrono::steady_clock::now() - killedAt);
    for (auto& c : ch) {
        EXPECT_EQ(c.stream->close(), MMSYSERR_NOERROR);
    }
    // The lost server also shows in listing and in the no-driver text.
    EXPECT_EQ(driver.deviceCount(WaveDirection::capture), 0);
    EXPECT_NE(driver.errorText(MMSYSERR_NODRIVER).find("sound server"), std::string::npos);
}

}  // namespace
}  // namespace platform
