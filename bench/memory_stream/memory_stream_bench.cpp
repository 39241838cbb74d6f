// Throughput of a memory stream carrying 7056-byte chunks (40 ms of 44.1 kHz
// 16-bit stereo), one write then one read, and how many heap allocations each
// chunk costs once the chunk cache is warm (the goal is none).
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "framework/stream/memory_stream.h"

namespace {
std::atomic<long> g_allocations{0};
}

// Counts every heap allocation of the process (operator new ends in malloc too).
extern "C" void* __libc_malloc(std::size_t);
extern "C" void* __libc_realloc(void*, std::size_t);
extern "C" void* malloc(std::size_t size) {
    ++g_allocations;
    return __libc_malloc(size);
}
extern "C" void* realloc(void* p, std::size_t size) {
    ++g_allocations;
    return __libc_realloc(p, size);
}

static void BM_WriteOneReadOne(benchmark::State& state) {
    constexpr int kChunk = 7056;
    const int depth = int(state.range(0));  // chunks kept queued, as a delay does
    unaMemoryStream stream;
    std::vector<uint8_t> in(kChunk, 0x11), out(kChunk);
    for (int i = 0; i < depth; ++i) {
        stream.write(in.data(), kChunk);
    }
    // Warm the cache.
    for (int i = 0; i < 100; ++i) {
        stream.write(in.data(), kChunk);
        stream.read(out.data(), kChunk);
    }
    const long before = g_allocations.load();
    for (auto _ : state) {
        stream.write(in.data(), kChunk);
        benchmark::DoNotOptimize(stream.read(out.data(), kChunk));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kChunk);
    state.counters["allocs_per_chunk"] =
        double(g_allocations.load() - before) / double(state.iterations());
}
BENCHMARK(BM_WriteOneReadOne)->Arg(0)->Arg(250)->Arg(15000);

// The floor under the figures above: the same bytes through a plain ring of
// chunk buffers, one copy in and one out, nothing else. At 15 000 chunks
// (106 MB) the oldest chunk comes from main memory, at 250 (1.8 MB) from the
// cache: what a deep stream costs beyond a shallow one is this, the bytes
// themselves, not the stream's bookkeeping.
static void BM_PlainRingFloor(benchmark::State& state) {
    constexpr int kChunk = 7056;
    const auto depth = std::size_t(state.range(0));
    std::vector<std::vector<uint8_t>> ring(depth + 1, std::vector<uint8_t>(kChunk, 0x11));
    std::vector<uint8_t> in(kChunk, 0x22), out(kChunk);
    std::size_t oldest = 0;
    for (auto _ : state) {
        std::memcpy(ring[(oldest + depth) % ring.size()].data(), in.data(), kChunk);
        std::memcpy(out.data(), ring[oldest].data(), kChunk);
        benchmark::DoNotOptimize(out.data());
        oldest = (oldest + 1) % ring.size();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kChunk);
}
BENCHMARK(BM_PlainRingFloor)->Arg(250)->Arg(15000);

BENCHMARK_MAIN();
