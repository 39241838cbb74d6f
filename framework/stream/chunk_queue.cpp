/*
 * Keeps the stream's chunk pointers in a growable ring indexed by head_ and count_, owning each
 * chunk from push() until pop() hands it back. The index arithmetic masks with the slot count
 * minus one, which holds because the ring starts at 16 slots and only doubles.
 */
#include "framework/stream/chunk_queue.h"

#include <new>

#include "framework/stream/memory_stream.h"

namespace {
constexpr std::size_t kFirstSlots = 16;
}

ChunkQueue::~ChunkQueue() {
    clear();
}

unaStreamChunk* ChunkQueue::at(std::size_t index) const {
    if (index >= count_) {
        return nullptr;
    }
    // Example: with 16 slots, head 14 and index 3, the slot is 17 & 15 = 1.
    return slots_[(head_ + index) & (slots_.size() - 1)];
}

bool ChunkQueue::push(std::unique_ptr<unaStreamChunk> chunk) {
    if (count_ == slots_.size() && !grow()) {
        return false;
    }
    slots_[(head_ + count_) & (slots_.size() - 1)] = chunk.release();
    ++count_;
    return true;
}

std::unique_ptr<unaStreamChunk> ChunkQueue::pop() {
    if (count_ == 0) {
        return nullptr;
    }
    std::unique_ptr<unaStreamChunk> oldest(slots_[head_]);
    slots_[head_] = nullptr;
    head_ = (head_ + 1) & (slots_.size() - 1);
    --count_;
    return oldest;
}

void ChunkQueue::clear() {
    while (!empty()) {
        pop();
    }
    head_ = 0;
}

bool ChunkQueue::grow() {
    std::vector<unaStreamChunk*> wider;
    try {
        wider.resize(slots_.empty() ? kFirstSlots : slots_.size() * 2, nullptr);
    } catch (const std::bad_alloc&) {
        return false;
    }
    // The chunks are copied oldest first to the start of the wider ring, so head_ can restart at
    // 0.
    for (std::size_t i = 0; i < count_; ++i) {
        wider[i] = at(i);
    }
    slots_.swap(wider);
    head_ = 0;
    return true;
}
