#pragma once

#include <cstddef>
#include <memory>
#include <vector>

class unaStreamChunk;

// The chunks of a memory stream in arrival order: a ring of slots, so taking
// the oldest chunk costs the same however many wait behind it (a 600 s delay
// queues 15 000 of them). The ring only grows, doubling when full, so a flow
// that has once reached its depth never allocates again.
//
// Not thread-safe: the stream's gate guards it.
class ChunkQueue {
  public:
    ChunkQueue() = default;
    ChunkQueue(const ChunkQueue&) = delete;
    ChunkQueue& operator=(const ChunkQueue&) = delete;
    ~ChunkQueue();

    std::size_t count() const { return count_; }
    bool empty() const { return count_ == 0; }
    // The chunk `index` places behind the oldest one (0: the oldest).
    unaStreamChunk* at(std::size_t index) const;
    // Takes ownership; false (and the chunk freed) only when memory runs out.
    bool push(std::unique_ptr<unaStreamChunk> chunk);
    // Hands the oldest chunk back to the caller.
    std::unique_ptr<unaStreamChunk> pop();
    // Frees every chunk; the slots stay.
    void clear();

  private:
    bool grow();

    std::vector<unaStreamChunk*> slots_;  // owned; capacity a power of two
    std::size_t head_ = 0;
    std::size_t count_ = 0;
};
