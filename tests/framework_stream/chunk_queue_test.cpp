#include "framework/stream/chunk_queue.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "framework/stream/memory_stream.h"

namespace {

std::unique_ptr<unaStreamChunk> chunkOf(int tag) {
    return std::make_unique<unaStreamChunk>(&tag, int(sizeof tag));
}

int tagOf(const unaStreamChunk* chunk) {
    int tag = 0;
    std::memcpy(&tag, chunk->readPointer(), sizeof tag);
    return tag;
}

// The queue wraps around its ring and grows while wrapped: arrival order holds
// through both, at every depth a delay may reach.
TEST(ChunkQueue, KeepsArrivalOrderThroughWrapAndGrowth) {
    for (const int depth : {1, 15, 16, 17, 100, 15000}) {
        ChunkQueue queue;
        int next = 0, expected = 0;
        for (int i = 0; i < depth; ++i) {
            ASSERT_TRUE(queue.push(chunkOf(next++)));
        }
        // Half out, twice the depth in: the ring wraps, then grows wrapped.
        for (int i = 0; i < depth / 2; ++i) {
            ASSERT_EQ(tagOf(queue.pop().get()), expected++);
        }
        for (int i = 0; i < 2 * depth; ++i) {
            ASSERT_TRUE(queue.push(chunkOf(next++)));
        }
        ASSERT_EQ(queue.count(), std::size_t(next - expected)) << "depth " << depth;
        ASSERT_EQ(tagOf(queue.at(queue.count() - 1)), next - 1) << "depth " << depth;
        EXPECT_EQ(queue.at(queue.count()), nullptr);
        while (!queue.empty()) {
            ASSERT_EQ(tagOf(queue.at(0)), expected);
            ASSERT_EQ(tagOf(queue.pop().get()), expected++) << "depth " << depth;
        }
        EXPECT_EQ(queue.pop(), nullptr);
    }
}

TEST(ChunkQueue, ClearFreesTheChunksAndStaysUsable) {
    ChunkQueue queue;
    for (int i = 0; i < 40; ++i) {
        queue.push(chunkOf(i));
    }
    queue.clear();
    EXPECT_TRUE(queue.empty());
    queue.push(chunkOf(7));
    EXPECT_EQ(tagOf(queue.at(0)), 7);
}

}  // namespace
