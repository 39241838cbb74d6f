/*
 * Runs one end-to-end delay scenario on a simulated wave driver. A capture device playing a click
 * train feeds a resampler, and the resampler's chunks go into a delay line that the mixer passes
 * to a playback device. Chunk pacing is chosen for the delay, and the clock is sped up. After the
 * run it scans what the playback device played for clicks and pairs each one, in order, with the
 * time it was sent. The result holds the heard delays along with byte counts and underruns.
 */
#include "delay_road.h"

#include <chrono>
#include <cmath>
#include <memory>

#include "audio/delay/delay_clocks.h"
#include "audio/delay/road_pacing.h"
#include "audio/format/pcm_samples.h"
#include "audio/resampler/wave_resampler.h"
#include "audio/software/mixer_device.h"
#include "audio/wave/wave_in_device.h"
#include "audio/wave/wave_out_device.h"
#include "platform/clock/platform_clock.h"
#include "platform/wave/simulated_wave_driver.h"

using namespace platform;

namespace {

// Zeroes the struct first, so only what buildPcmFormat fills is set.
WAVEFORMATEX record(const PcmSampling& s) {
    WAVEFORMATEX r{};
    buildPcmFormat(r, s);
    return r;
}

PlatformClock::time_point after(PlatformClock::time_point t, double seconds) {
    return t + std::chrono::duration_cast<PlatformClock::duration>(
                   std::chrono::duration<double>(seconds));
}

double secondsBetween(PlatformClock::time_point from, PlatformClock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

// The number of chunks given to playbackPacer as the playback device's cushion.
constexpr int kPlaybackCushionChunks = 3;

}  // namespace

DelayRoadResult runDelayRoad(const DelayRoadParams& p) {
    DelayRoadResult result;
    std::vector<PlatformClock::duration> clicks;
    // Clicks come half a period in, then once per period: a 1 s period over 10 s gives 0.5, 1.5, …
    // 9.5, ten clicks.
    for (double t = p.clickPeriodSeconds / 2; t < p.durationSeconds; t += p.clickPeriodSeconds) {
        clicks.push_back(
            std::chrono::duration_cast<PlatformClock::duration>(std::chrono::duration<double>(t)));
        result.clickTimes.push_back(t);
    }
    result.clicksSent = int(clicks.size());

    auto driver = std::make_shared<SimulatedWaveDriver>();
    SimulatedDeviceConfig radio;
    radio.name = "radio";
    radio.signal = makeClickTrain(clicks, 30000, 8);
    radio.skewPpm = p.captureSkewPpm;
    driver->addDevice(WaveDirection::capture, radio);
    SimulatedDeviceConfig tv;
    tv.name = "tv";
    tv.skewPpm = p.playbackSkewPpm;
    driver->addDevice(WaveDirection::playback, tv);
    // The driver and the clock speed-up are held for the whole run, and every device below is
    // opened and closed while they live.
    ScopedWaveDriver scopedDriver(driver);
    ScopedClockSpeedUp speed(p.speedUp);

    // The chunks the program takes for this delay.
    const unsigned chunksPerSecond = roadPacingFor(p.delaySeconds).chunksPerSecond;
    unaWaveInDevice capture(0);
    capture.setChunksPerSecond(chunksPerSecond);
    unaWaveOutDevice playback(0, false, false, 10);
    playback.setChunksPerSecond(chunksPerSecond);
    playback.setPcmSampling(p.playback);
    unaWaveMixerDevice mixer(true, true, 0);
    mixer.setChunksPerSecond(chunksPerSecond);
    mixer.linkConsumer(&playback, true);
    mixer.setPcmSampling(p.playback);
    mixer.setPacer(playbackPacer(playback, kPlaybackCushionChunks));
    const unaDelayLine::Format format{std::uint32_t(p.playback.samplesPerSec),
                                      unsigned(p.playback.bitsPerSample),
                                      unsigned(p.playback.channels)};
    // The number of capture frames per delay-line frame: 48000 captured into 16000 played gives 3.
    const double captureFramesPerFrame =
        double(p.capture.samplesPerSec) / double(p.playback.samplesPerSec);
    // The line is released from its unique_ptr into addStream, and the pointer handed back is the
    // one the resampler callback writes into.
    unaAbstractStream* delayStream =
        mixer.addStream(std::make_unique<unaDelayLine>(
                            format, p.delaySeconds, captureClockOf(capture, captureFramesPerFrame),
                            playbackClockOf(playback))
                            .release());

    unaWaveResampler resampler(false, 0);
    resampler.setChunksPerSecond(chunksPerSecond);
    resampler.setFormat(true, record(p.capture));
    resampler.setFormat(false, record(p.playback));
    resampler.setStream(false, nullptr, false);
    // Each converted chunk, already in the playback format, goes straight into the delay line.
    resampler.setOnChunkReady([delayStream](unaMsAcmStreamDevice&, const void* data, int size) {
        delayStream->write(data, size);
    });

    capture.setPcmSampling(p.capture);
    capture.setStream(false, nullptr, false);
    capture.linkConsumer(&resampler, true);

    // The resampler opens before capture, so it is open when capture's first chunk arrives.
    resampler.open();
    const auto opened = PlatformClock::now();
    capture.open();
    // Playback opens well before the first click is due: the delay line plays
    // silence until then, and a slow machine (or a sanitizer) is not late.
    PlatformClock::sleepUntil(after(opened, p.delaySeconds / 2));
    // Time runs from the moment the card took its first frame (click times
    // count from there), not from the call that opened it.
    const auto start = capture.timeline().timeOf(0).value_or(opened);
    playback.open();
    mixer.open();
    // Waits past the last click plus the delay plus 2 s, so the last click has had time to be
    // played.
    PlatformClock::sleepUntil(after(start, p.durationSeconds + p.delaySeconds + 2.0));

    capture.close();
    resampler.close();
    mixer.close();
    // These counters are read while playback is still open.
    result.playbackUnderruns = playback.underrunCount();
    result.playbackOverflowBytes = playback.inOverflowBytes();
    playback.close();
    result.captureBytes = capture.outBytes();

    // Find the clicks in what the tv played: rising edges, at least 0.1 s apart.
    const double rate = p.playback.samplesPerSec;
    const unsigned channels = unsigned(p.playback.channels);
    double lastClick = -1.0;
    size_t next = 0;
    for (const PlayedBuffer& buffer : driver->played(0)) {
        result.playedBytes += int64_t(buffer.data.size());
        const uint8_t* at = buffer.data.data();
        // Frames are taken as 16-bit: channels × 2 bytes each. The first readSample gives channel
        // one, and the calls after it step past the other channels.
        const size_t frames = buffer.data.size() / (channels * 2);
        for (size_t f = 0; f < frames; ++f) {
            const int sample = readSample(16, at);
            for (unsigned c = 1; c < channels; ++c) {
                readSample(16, at);
            }
            // Only samples near the click's 30000 peak count as a click.
            if (std::abs(sample) < 10000) {
                continue;
            }
            // Heard times count from the capture's first frame, so they line up with the click
            // times.
            const double heard = secondsBetween(start, buffer.start) + double(f) / rate;
            // One click spans several loud samples, so samples within 0.1 s of the last counted
            // click are skipped.
            if (heard - lastClick < 0.1) {
                continue;
            }
            lastClick = heard;
            // Clicks are matched in order. Any found beyond those sent are paired with 0, so their
            // delay is just the heard time.
            const double captured = next < result.clickTimes.size() ? result.clickTimes[next] : 0;
            result.heardDelays.push_back(heard - captured);
            ++next;
        }
    }
    return result;
}
