#pragma once

// The live heap of a benchmark program, counted between startHeapCount() and
// stopHeapCount(). The program's own malloc family takes the place of the C
// library's (Qt allocates its strings and arrays with malloc, not new), so
// include this header in exactly one source of a benchmark program. Counting
// costs nothing while it is off.

#include <malloc.h>

#include <atomic>
#include <cerrno>
#include <cstddef>

extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* pointer, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
void __libc_free(void* pointer);
}

namespace ovrant::bench::heap_detail {

inline std::atomic<bool> counting = false;
inline std::atomic<long long> liveHeap = 0;
inline std::atomic<long long> peakHeap = 0;

inline void counted(void* pointer)
{
    if (!pointer || !counting.load(std::memory_order_relaxed))
        return;
    const long long live = liveHeap.fetch_add(static_cast<long long>(malloc_usable_size(pointer))) +
                           static_cast<long long>(malloc_usable_size(pointer));
    long long peak = peakHeap.load(std::memory_order_relaxed);
    while (live > peak && !peakHeap.compare_exchange_weak(peak, live)) {
    }
}

inline void released(void* pointer)
{
    if (pointer && counting.load(std::memory_order_relaxed))
        liveHeap.fetch_sub(static_cast<long long>(malloc_usable_size(pointer)));
}

} // namespace ovrant::bench::heap_detail

namespace ovrant::bench {

// Starts counting from zero.
inline void startHeapCount()
{
    heap_detail::liveHeap.store(0);
    heap_detail::peakHeap.store(0);
    heap_detail::counting.store(true);
}

// Stops counting; the peak of the live heap's growth since the start, in bytes.
inline long long stopHeapCount()
{
    heap_detail::counting.store(false);
    return heap_detail::peakHeap.load();
}

} // namespace ovrant::bench

extern "C" {
void* malloc(size_t size)
{
    void* pointer = __libc_malloc(size);
    ovrant::bench::heap_detail::counted(pointer);
    return pointer;
}

void* calloc(size_t count, size_t size)
{
    void* pointer = __libc_calloc(count, size);
    ovrant::bench::heap_detail::counted(pointer);
    return pointer;
}

void* realloc(void* pointer, size_t size)
{
    ovrant::bench::heap_detail::released(pointer);
    void* moved = __libc_realloc(pointer, size);
    if (moved)
        ovrant::bench::heap_detail::counted(moved);
    else if (pointer && size != 0)
        ovrant::bench::heap_detail::counted(
            pointer); // the old block stays when the new one cannot be had
    return moved;
}

void free(void* pointer)
{
    ovrant::bench::heap_detail::released(pointer);
    __libc_free(pointer);
}

void* memalign(size_t alignment, size_t size)
{
    void* pointer = __libc_memalign(alignment, size);
    ovrant::bench::heap_detail::counted(pointer);
    return pointer;
}

void* aligned_alloc(size_t alignment, size_t size)
{
    return memalign(alignment, size);
}

int posix_memalign(void** out, size_t alignment, size_t size)
{
    void* pointer = memalign(alignment, size);
    if (!pointer)
        return ENOMEM;
    *out = pointer;
    return 0;
}
}
