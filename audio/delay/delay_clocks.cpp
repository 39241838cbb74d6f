/*
 * Wraps the recording and playback devices as callables for the delay line and the mixer. Each
 * lambda holds a reference to its device, so the device must outlive it.
 */
#include "audio/delay/delay_clocks.h"

#include "audio/wave/wave_in_device.h"
#include "audio/wave/wave_out_device.h"

unaDelayLine::CaptureClock captureClockOf(const unaWaveInDevice& capture,
                                          double captureFramesPerFrame) {
    return [&capture, captureFramesPerFrame](double frame) {
        return capture.timeline().timeOf(frame * captureFramesPerFrame);
    };
}

unaDelayLine::PlaybackClock playbackClockOf(const unaWaveOutDevice& playback) {
    return [&playback]() -> std::optional<unaDelayLine::TimePoint> {
        unaDelayLine::TimePoint heard;
        if (!playback.inputHeardTime(heard)) {
            return std::nullopt;
        }
        return heard;
    };
}

unaWaveMixerDevice::Pacer playbackPacer(const unaWaveOutDevice& playback, int cushionChunks) {
    return [&playback, cushionChunks] {
        const int chunk = int(playback.chunkSize());
        // A zero chunk size counts as nothing waiting instead of dividing by zero. Example: a
        // cushion of 4, 1 chunk waiting and 2 headers queued asks for 1 chunk. The result goes
        // negative when more than the cushion is queued.
        const int waiting = chunk > 0 ? playback.getStreamSize(true) / chunk : 0;
        return cushionChunks - waiting - playback.queuedHeaders();
    };
}
