// The same plain capture -> playback loop as bench_alsa_loop, straight on
// libpulse, printing the server's timing info for both streams once a second:
// what each stream's latency is made of, so it can be set against the delay
// scripts/hub_delay.py hears on the hub.
//
//   bench_pulse_loop [--source S] [--sink S] [--fragsize-ms N] [--tlength-ms N]
//                    [--prefill-ms N] [--seconds N] [--no-adjust-latency]
#include <pulse/pulseaudio.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace {

// With the defaults: 10 ms record fragments, a 50 ms playback target length, no prefill and a 20 s
// run.
struct Options {
    std::string source = "radio.monitor";
    std::string sink = "tv";
    int fragsize_ms = 10;
    int tlength_ms = 50;
    int prefill_ms = 0;
    int seconds = 20;
    bool adjust_latency = true;
};

// State shared between the mainloop thread's callbacks and main; main reads the counters only
// while it holds the mainloop lock.
struct Loop {
    pa_threaded_mainloop* mainloop = nullptr;
    pa_stream* record = nullptr;
    pa_stream* playback = nullptr;
    pa_sample_spec sampleFormat{PA_SAMPLE_S16LE, 44100, 2};
    long underflows = 0;
    long overflows = 0;
};

// Prints the context's last error and exits, for both context and stream failures.
void die(const char* what, pa_context* context) {
    std::fprintf(stderr, "%s: %s\n", what, pa_strerror(pa_context_errno(context)));
    std::exit(1);
}

// Runs on the mainloop thread when record data arrives. It moves all readable data straight into
// the playback stream, one peeked fragment at a time.
void on_read(pa_stream* stream, size_t, void* user) {
    auto* loop = static_cast<Loop*>(user);
    const void* data = nullptr;
    size_t length = 0;
    while (pa_stream_readable_size(stream) > 0) {
        // A failed peek or an empty buffer ends the pass without a drop.
        if (pa_stream_peek(stream, &data, &length) < 0 || length == 0)
            return;
        if (data != nullptr) {
            pa_stream_write(loop->playback, data, length, nullptr, 0, PA_SEEK_RELATIVE);
        } else {  // a hole: keep the timeline by writing silence
            std::vector<char> silence(length, 0);
            pa_stream_write(loop->playback, silence.data(), length, nullptr, 0, PA_SEEK_RELATIVE);
        }
        // Each peek that returned a length, data or hole, has to be dropped before the next peek
        // moves on.
        pa_stream_drop(stream);
    }
}

void on_underflow(pa_stream*, void* user) {
    ++static_cast<Loop*>(user)->underflows;
}
void on_overflow(pa_stream*, void* user) {
    ++static_cast<Loop*>(user)->overflows;
}

// Both state callbacks only wake main, which checks the state again itself after each wait.
void on_state(pa_stream*, void* user) {
    pa_threaded_mainloop_signal(static_cast<Loop*>(user)->mainloop, 0);
}
void on_context(pa_context*, void* user) {
    pa_threaded_mainloop_signal(static_cast<Loop*>(user)->mainloop, 0);
}

double ms(pa_usec_t usec) {
    return static_cast<double>(usec) / 1000.0;
}

// Prints a stream's latency and how the timing info splits it. The gap between write and read
// index is taken as an absolute byte count and converted to milliseconds, with its sign printed
// separately.
void report(const char* name, pa_stream* stream, const pa_sample_spec& sampleFormat) {
    pa_usec_t latency = 0;
    int negative = 0;
    const int ok = pa_stream_get_latency(stream, &latency, &negative);
    const pa_timing_info* t = pa_stream_get_timing_info(stream);
    const pa_buffer_attr* a = pa_stream_get_buffer_attr(stream);
    // Before the first timing update, or while latency cannot be computed, only a notice is
    // printed.
    if (t == nullptr || ok < 0) {
        std::printf("  %s: no timing yet\n", name);
        return;
    }
    const double queued = ms(pa_bytes_to_usec(
        static_cast<uint64_t>(std::llabs(t->write_index - t->read_index)), &sampleFormat));
    std::printf(
        "  %s: latency %s%.2f ms = sink %.2f + source %.2f + transport %.2f, "
        "write-read %s%.2f ms, playing %d | maxlength %u tlength %u prebuf %u minreq %u "
        "fragsize %u\n",
        name, negative ? "-" : "", ms(latency), ms(t->sink_usec), ms(t->source_usec),
        ms(t->transport_usec), t->write_index < t->read_index ? "-" : "", queued, t->playing,
        a->maxlength, a->tlength, a->prebuf, a->minreq, a->fragsize);
}

// Each option that takes a value consumes the next argument. A missing value becomes an empty
// string, which std::stoi rejects by throwing. Unknown options exit with status 2.
Options parse(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const auto next = [&] { return i + 1 < argc ? std::string(argv[++i]) : std::string(); };
        if (arg == "--source")
            o.source = next();
        else if (arg == "--sink")
            o.sink = next();
        else if (arg == "--fragsize-ms")
            o.fragsize_ms = std::stoi(next());
        else if (arg == "--tlength-ms")
            o.tlength_ms = std::stoi(next());
        else if (arg == "--prefill-ms")
            o.prefill_ms = std::stoi(next());
        else if (arg == "--seconds")
            o.seconds = std::stoi(next());
        else if (arg == "--no-adjust-latency")
            o.adjust_latency = false;
        else {
            std::fprintf(stderr, "unknown option %s\n", arg.c_str());
            std::exit(2);
        }
    }
    return o;
}

}  // namespace

int main(int argc, char** argv) {
    const Options o = parse(argc, argv);
    Loop loop;
    loop.mainloop = pa_threaded_mainloop_new();
    pa_context* context = pa_context_new(pa_threaded_mainloop_get_api(loop.mainloop), "pulse_loop");
    pa_context_set_state_callback(context, on_context, &loop);
    // Locked before the thread starts and held through setup; pa_threaded_mainloop_wait needs the
    // lock and releases it while it waits for a callback's signal.
    pa_threaded_mainloop_lock(loop.mainloop);
    pa_threaded_mainloop_start(loop.mainloop);
    if (pa_context_connect(context, nullptr, PA_CONTEXT_NOFLAGS, nullptr) < 0)
        die("connect", context);
    // Waits until the context is ready, exiting if it fails or terminates on the way.
    while (pa_context_get_state(context) != PA_CONTEXT_READY) {
        if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(context)))
            die("context", context);
        pa_threaded_mainloop_wait(loop.mainloop);
    }

    // Interpolated, automatically updated timing lets report() read latency every second without
    // asking the server; latency adjustment stays on unless --no-adjust-latency is given.
    auto flags =
        static_cast<pa_stream_flags_t>(PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_AUTO_TIMING_UPDATE |
                                       (o.adjust_latency ? PA_STREAM_ADJUST_LATENCY : 0));
    loop.playback = pa_stream_new(context, "loop playback", &loop.sampleFormat, nullptr);
    loop.record = pa_stream_new(context, "loop record", &loop.sampleFormat, nullptr);
    for (pa_stream* s : {loop.playback, loop.record})
        pa_stream_set_state_callback(s, on_state, &loop);
    pa_stream_set_underflow_callback(loop.playback, on_underflow, &loop);
    pa_stream_set_overflow_callback(loop.playback, on_overflow, &loop);

    const auto bytes = [&](int msec) {
        return static_cast<uint32_t>(
            pa_usec_to_bytes(static_cast<pa_usec_t>(msec) * 1000, &loop.sampleFormat));
    };
    // Only tlength is set; the -1 fields are left to the server. With the defaults, 50 ms is 2205
    // frames, or 8820 bytes.
    pa_buffer_attr play_attr{static_cast<uint32_t>(-1), bytes(o.tlength_ms),
                             static_cast<uint32_t>(-1), static_cast<uint32_t>(-1),
                             static_cast<uint32_t>(-1)};
    if (pa_stream_connect_playback(loop.playback, o.sink.c_str(), &play_attr, flags, nullptr,
                                   nullptr) < 0)
        die("connect playback", context);
    // Playback is ready before the record stream connects, so on_read only writes into a ready
    // stream.
    while (pa_stream_get_state(loop.playback) != PA_STREAM_READY)
        pa_threaded_mainloop_wait(loop.mainloop);
    // Optional silence ahead of the first captured audio, adding that much to the heard delay.
    if (o.prefill_ms > 0) {
        std::vector<char> silence(bytes(o.prefill_ms), 0);
        pa_stream_write(loop.playback, silence.data(), silence.size(), nullptr, 0,
                        PA_SEEK_RELATIVE);
    }
    // For recording only fragsize is set: 10 ms is 441 frames, 1764 bytes per delivery.
    pa_buffer_attr rec_attr{static_cast<uint32_t>(-1), static_cast<uint32_t>(-1),
                            static_cast<uint32_t>(-1), static_cast<uint32_t>(-1),
                            bytes(o.fragsize_ms)};
    // The read callback is set before connecting, so no early data goes unhandled.
    pa_stream_set_read_callback(loop.record, on_read, &loop);
    if (pa_stream_connect_record(loop.record, o.source.c_str(), &rec_attr, flags) < 0)
        die("connect record", context);
    // Gives the lock back so the mainloop can run callbacks during the sleeps.
    pa_threaded_mainloop_unlock(loop.mainloop);

    for (int second = 1; second <= o.seconds; ++second) {
        struct timespec pause {
            1, 0
        };
        nanosleep(&pause, nullptr);
        // Each report holds the lock so that counters and timing are read while no callback runs.
        pa_threaded_mainloop_lock(loop.mainloop);
        std::printf("t=%d s underflows %ld overflows %ld\n", second, loop.underflows,
                    loop.overflows);
        report("record  ", loop.record, loop.sampleFormat);
        report("playback", loop.playback, loop.sampleFormat);
        pa_usec_t r = 0, p = 0;
        int rn = 0, pn = 0;
        // The estimate is the sum of both signed latencies, printed only when both are available.
        if (pa_stream_get_latency(loop.record, &r, &rn) == 0 &&
            pa_stream_get_latency(loop.playback, &p, &pn) == 0)
            std::printf("  predicted heard delay (record + playback latency): %.2f ms\n",
                        (rn ? -ms(r) : ms(r)) + (pn ? -ms(p) : ms(p)));
        std::fflush(stdout);
        pa_threaded_mainloop_unlock(loop.mainloop);
    }
    // The loop is stopped first so no callback runs while the streams and context are released.
    pa_threaded_mainloop_stop(loop.mainloop);
    pa_stream_unref(loop.record);
    pa_stream_unref(loop.playback);
    pa_context_disconnect(context);
    pa_context_unref(context);
    pa_threaded_mainloop_free(loop.mainloop);
    return 0;
}
