// What holding the delay costs per 40 ms chunk of 44.1 kHz stereo: one write
// and one read of the delay line (speed trim, resampling, bookkeeping), with
// the delay line holding a short and the longest delay. A chunk every 40 ms:
// cost / 40 ms is the share of one core (1 µs = 0.0025 %). Also while gliding
// (the time stretch at work).
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "audio/delay/delay_line.h"

namespace {

using platform::PlatformClock;

void run(benchmark::State& state, bool gliding) {
    const double delay = double(state.range(0));
    constexpr std::uint32_t kRate = 44100;
    constexpr std::uint32_t kChunk = kRate / 25;
    std::uint64_t reads = 0;
    const PlatformClock::time_point t0{};
    auto at = [&](double seconds) {
        return t0 + std::chrono::duration_cast<PlatformClock::duration>(
                        std::chrono::duration<double>(seconds));
    };
    // Clocks 300 ppm apart, so the trim works all the time.
    unaDelayLine line(
        {kRate, 16, 2}, delay, [&](double frame) { return std::optional(at(frame / kRate)); },
        [&] { return std::optional(at(delay + 0.1 + double(reads * kChunk) / (kRate * 1.0003))); });
    std::vector<std::uint8_t> chunk(kChunk * 4), out(kChunk * 4);
    for (std::size_t i = 0; i < chunk.size(); i += 2) {
        const auto v = std::int16_t(8000 * std::sin(double(i) * 0.01));
        chunk[i] = std::uint8_t(v & 0xFF);
        chunk[i + 1] = std::uint8_t((v >> 8) & 0xFF);
    }
    // Fill one delay first: reads then find their audio.
    for (double t = 0; t < delay + 0.2; t += 0.04) {
        line.write(chunk.data(), int(chunk.size()));
    }
    if (gliding) {
        // Playing first; then a target far enough that the glide lasts the
        // whole run: the stretcher works all the time.
        for (int i = 0; i < 10; ++i) {
            line.write(chunk.data(), int(chunk.size()));
            line.read(out.data(), int(out.size()));
            ++reads;
        }
        line.setGlide(true);
        line.setDelay(delay + 60.0);
    }
    for (auto _ : state) {
        line.write(chunk.data(), int(chunk.size()));
        line.read(out.data(), int(out.size()));
        ++reads;
        benchmark::DoNotOptimize(out.data());
    }
    state.SetLabel(std::to_string(line.statistics().corrections) + " corrections" +
                   (line.statistics().changing ? ", gliding" : ""));
}

void writeAndRead(benchmark::State& state) {
    run(state, false);
}

// The same while a glide plays the sound 8 % slower, pitch kept.
void writeAndReadGliding(benchmark::State& state) {
    run(state, true);
}

}  // namespace

BENCHMARK(writeAndRead)->Arg(2)->Arg(600)->Unit(benchmark::kMicrosecond);
BENCHMARK(writeAndReadGliding)->Arg(2)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
