// A plain capture -> playback loop through two ALSA PCMs with no delay of its
// own, printing what snd_pcm_delay says on each side once a second. Run it
// against the hub layout (scripts/pulse_stack.sh or pipewire_stack.sh) while
// scripts/hub_delay.py measures what is really heard.
//
//   bench_alsa_loop [CAPTURE_PCM PLAYBACK_PCM PERIOD_FRAMES BUFFER_FRAMES SECONDS]
#include <alsa/asoundlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

// Fixed stream format for both PCMs and for ms().
constexpr unsigned kRate = 44100;
constexpr unsigned kChannels = 2;

struct PcmCloser {
    void operator()(snd_pcm_t* pcm) const { snd_pcm_close(pcm); }
};
using Pcm = std::unique_ptr<snd_pcm_t, PcmCloser>;

// Any negative ALSA result prints its text under the given label and ends the program with status
// 1.
void check(int err, const char* what) {
    if (err < 0) {
        std::fprintf(stderr, "%s: %s\n", what, snd_strerror(err));
        std::exit(1);
    }
}

// Opens a PCM for interleaved 16-bit little-endian stereo at kRate. Period and buffer are
// requests: the _near setters write back what the device grants, and those granted sizes are
// printed.
Pcm open_pcm(const char* name, snd_pcm_stream_t dir, snd_pcm_uframes_t period,
             snd_pcm_uframes_t buffer) {
    snd_pcm_t* raw = nullptr;
    check(snd_pcm_open(&raw, name, dir, 0), name);
    Pcm pcm(raw);
    snd_pcm_hw_params_t* hw = nullptr;
    snd_pcm_hw_params_alloca(&hw);
    check(snd_pcm_hw_params_any(raw, hw), "hw_params_any");
    check(snd_pcm_hw_params_set_access(raw, hw, SND_PCM_ACCESS_RW_INTERLEAVED), "access");
    check(snd_pcm_hw_params_set_format(raw, hw, SND_PCM_FORMAT_S16_LE), "format");
    check(snd_pcm_hw_params_set_channels(raw, hw, kChannels), "channels");
    check(snd_pcm_hw_params_set_rate(raw, hw, kRate, 0), "rate");
    check(snd_pcm_hw_params_set_period_size_near(raw, hw, &period, nullptr), "period");
    check(snd_pcm_hw_params_set_buffer_size_near(raw, hw, &buffer), "buffer");
    check(snd_pcm_hw_params(raw, hw), "hw_params");
    snd_pcm_sw_params_t* sw = nullptr;
    snd_pcm_sw_params_alloca(&sw);
    check(snd_pcm_sw_params_current(raw, sw), "sw_params_current");
    // Playback starts on its own once a period has been written. The capture threshold of one
    // frame matters less, since main starts capture explicitly.
    check(
        snd_pcm_sw_params_set_start_threshold(raw, sw, dir == SND_PCM_STREAM_PLAYBACK ? period : 1),
        "start_threshold");
    check(snd_pcm_sw_params(raw, sw), "sw_params");
    std::printf("%s: period %lu, buffer %lu frames\n", name, period, buffer);
    return pcm;
}

// Frames to milliseconds at kRate: 441 frames is 10 ms.
double ms(snd_pcm_sframes_t frames) {
    return 1000.0 * static_cast<double>(frames) / kRate;
}

}  // namespace

int main(int argc, char** argv) {
    const char* capture_name = argc > 1 ? argv[1] : "radio_monitor";
    const char* playback_name = argc > 2 ? argv[2] : "tv";
    // The defaults are 441-frame periods (10 ms) and a buffer of four periods (40 ms).
    const snd_pcm_uframes_t period = argc > 3 ? std::stoul(argv[3]) : 441;
    const snd_pcm_uframes_t buffer = argc > 4 ? std::stoul(argv[4]) : 4 * period;
    const double seconds = argc > 5 ? std::stod(argv[5]) : 20.0;

    Pcm capture = open_pcm(capture_name, SND_PCM_STREAM_CAPTURE, period, buffer);
    Pcm playback = open_pcm(playback_name, SND_PCM_STREAM_PLAYBACK, period, buffer);
    // One period of interleaved samples, kChannels per frame.
    std::vector<short> block(period * kChannels);
    check(snd_pcm_start(capture.get()), "start capture");

    const auto start = std::chrono::steady_clock::now();
    auto next_report = start;
    long overruns = 0;
    long underruns = 0;
    for (;;) {
        const auto now = std::chrono::steady_clock::now();
        // The stop test uses the time taken before this pass's read, so the last pass can run up
        // to a period past the limit.
        if (now - start > std::chrono::duration<double>(seconds))
            break;
        // Waits for up to a period. A negative result is counted as an overrun, recovered, and the
        // loop reads again.
        snd_pcm_sframes_t got = snd_pcm_readi(capture.get(), block.data(), period);
        if (got < 0) {
            ++overruns;
            check(snd_pcm_recover(capture.get(), static_cast<int>(got), 0), "recover capture");
            continue;
        }
        // Writes exactly the frames that were read. A failed write counts as an underrun, and that
        // block is not written again.
        snd_pcm_sframes_t put = snd_pcm_writei(playback.get(), block.data(), got);
        if (put < 0) {
            ++underruns;
            check(snd_pcm_recover(playback.get(), static_cast<int>(put), 0), "recover playback");
        }
        if (now >= next_report) {
            snd_pcm_sframes_t cd = 0, pd = 0;
            snd_pcm_delay(capture.get(), &cd);
            snd_pcm_delay(playback.get(), &pd);
            const snd_pcm_sframes_t capture_avail = snd_pcm_avail(capture.get());
            std::printf(
                "t=%5.1f s  capture delay %8.2f ms  playback delay %8.2f ms  sum %8.2f ms  capture "
                "avail %8.2f ms  xruns %ld/%ld\n",
                std::chrono::duration<double>(now - start).count(), ms(cd), ms(pd), ms(cd + pd),
                ms(capture_avail), overruns, underruns);
            std::fflush(stdout);
            // Advanced from the last due time, not from now, so reports stay on whole seconds
            // after start instead of drifting with the loop's timing.
            next_report += std::chrono::seconds(1);
        }
    }
    return 0;
}
