/*
 * Implements a memory stream as a queue of chunks, each holding the bytes of one write, plus a
 * cache of emptied chunks that later writes reuse instead of allocating. write() takes a cached
 * chunk or makes a new one and pushes it; read() copies across chunks from the oldest and, when
 * removing, consumes them and hands each emptied chunk to recycle(). write(), read(),
 * firstChunkSize() and clear() work under the stream's lock, which also guards the queue and the
 * cache.
 */
#include "framework/stream/memory_stream.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "framework/core/alloc.h"

unaStreamChunk::~unaStreamChunk() {
    freeRounded(data_);
}

// Grows only when the new size exceeds the capacity, so a reused chunk keeps its larger buffer; if
// growing fails the chunk is left empty, which write() detects by comparing size().
void unaStreamChunk::setData(const void* data, int size) {
    if (capacity_ < size) {
        auto* grown = static_cast<uint8_t*>(reallocRounded(data_, capacity_, size));
        if (grown == nullptr) {
            size_ = 0;
            readOffset_ = 0;
            return;
        }
        data_ = grown;
        capacity_ = size;
    }
    if (data != nullptr && size > 0) {
        std::memcpy(data_, data, size);
        size_ = size;
    } else {
        size_ = 0;
    }
    readOffset_ = 0;
}

unaMemoryStream::unaMemoryStream(int lockTimeoutMs) : unaAbstractStream(lockTimeoutMs) {
    // The stream's gate guards the queue and the cache.
    cache_.setSingleThreaded(true);
}

unaMemoryStream::~unaMemoryStream() {
    lock(-1);
    clear();
    unlock();
}

unaStreamChunk* unaMemoryStream::takeCachedChunk(int size) {
    const unsigned n = cache_.count();
    if (n == 0) {
        return nullptr;
    }
    // Takes the first cached chunk large enough, else the last one, which setData() then grows.
    // Example: capacities 4000 and 8000 with size 7056 pick the second; 4000 and 5000 also pick
    // the second and grow it.
    unsigned pick = n - 1;
    for (unsigned i = 0; i < n; ++i) {
        if (static_cast<unaStreamChunk*>(cache_.get(i))->capacity() >= size) {
            pick = i;
            break;
        }
    }
    auto* chunk = static_cast<unaStreamChunk*>(cache_.get(pick));
    cache_.removeAt(pick, unaListReleaseMode::keepItem);
    return chunk;
}

int unaMemoryStream::write(const void* data, int size) {
    int stored = 0;
    if (data != nullptr && size > 0 && lock()) {
        std::unique_ptr<unaStreamChunk> chunk(takeCachedChunk(size));
        if (chunk) {
            chunk->setData(data, size);
        } else {
            chunk = std::make_unique<unaStreamChunk>(data, size);
        }
        // A failed grow or push frees the chunk through the unique_ptr, and the call reports 0
        // bytes stored.
        if (chunk->size() == size && chunks_.push(std::move(chunk))) {
            size_ += size;
            stored = size;
        }
        unlock();
    }
    // The base write runs on every call, whether or not the bytes were stored.
    unaAbstractStream::write(data, size);
    return stored;
}

void unaMemoryStream::recycle(std::unique_ptr<unaStreamChunk> chunk) {
    if (cache_.count() < maxCachedChunks) {
        if (cache_.add(chunk.get()) >= 0) {
            chunk.release();
        }
        return;
    }
    // Cache full: keep the larger chunks; whatever is left over goes.
    for (unsigned i = 0; i < cache_.count(); ++i) {
        // Each cached chunk is wrapped only for the comparison and released again if it stays;
        // when a larger incoming chunk takes its slot, the wrapper frees the smaller one. If no
        // cached chunk is smaller, the incoming one is freed on return.
        std::unique_ptr<unaStreamChunk> cached(static_cast<unaStreamChunk*>(cache_.get(i)));
        if (cached->capacity() < chunk->capacity()) {
            cache_.setItem(i, chunk.release(), unaListReleaseMode::keepItem);
            return;
        }
        cached.release();  // stays in the cache
    }
}

int unaMemoryStream::read(void* buffer, int size, bool remove) {
    if (size <= 0 || !lock()) {
        return 0;
    }
    // Example: two queued 7056-byte chunks and size 10000 with remove: the first is copied whole
    // and recycled, 2944 bytes come from the second, which keeps 4112 unread, and size_ drops by
    // 10000.
    int want = std::min(size, getSize());
    if (buffer == nullptr || want <= 0) {
        unlock();
        return 0;
    }
    auto* out = static_cast<uint8_t*>(buffer);
    int copied = 0;
    std::size_t index = 0;
    while (want > 0 && index < chunks_.count()) {
        unaStreamChunk* chunk = chunks_.at(index);
        const int n = std::min(want, chunk->unread());
        std::memcpy(out + copied, chunk->readPointer(), n);
        copied += n;
        want -= n;
        // Without remove the chunks stay untouched and the walk moves on by index, so a later read
        // gets the same bytes.
        if (!remove) {
            ++index;
            continue;
        }
        chunk->consume(n);
        if (chunk->unread() > 0) {
            ++index;
            continue;
        }
        recycle(chunks_.pop());  // only the oldest chunk empties
    }
    if (remove) {
        size_ -= copied;
    }
    unlock();
    return copied;
}

int unaMemoryStream::firstChunkSize() {
    if (!lock()) {
        return 0;
    }
    const int unread = chunks_.empty() ? 0 : chunks_.at(0)->unread();
    unlock();
    return unread;
}

void unaMemoryStream::clear() {
    if (!lock()) {
        return;
    }
    chunks_.clear();
    // Cached chunks are freed too, so the next writes allocate again.
    cache_.clear(unaListReleaseMode::freeItem);
    size_ = 0;
    unlock();
}

int unaMemoryStream::cachedCapacity(unsigned index) const {
    const auto* chunk = static_cast<const unaStreamChunk*>(cache_.get(index));
    // 0 when the cache gives no chunk at that index; the cache is read without taking the lock.
    return chunk != nullptr ? chunk->capacity() : 0;
}
