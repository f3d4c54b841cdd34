#pragma once

// Heap accounting for the fuzz programs: the sanitizer runtime calls these
// hooks on every allocation and release, so the peak of the live heap bytes
// during one decode can be held against the size of its input.

#include <sanitizer/allocator_interface.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace ovrant::fuzz {

inline std::atomic<std::int64_t> liveBytes = 0;
inline std::atomic<std::int64_t> peakBytes = 0;

inline void onAllocate(const volatile void*, size_t size)
{
    const std::int64_t live = liveBytes.fetch_add(std::int64_t(size)) + std::int64_t(size);
    std::int64_t peak = peakBytes.load();
    while (live > peak && !peakBytes.compare_exchange_weak(peak, live)) {
    }
}

inline void onRelease(const volatile void* pointer)
{
    liveBytes.fetch_sub(
        std::int64_t(__sanitizer_get_allocated_size(const_cast<const void*>(pointer))));
}

inline void installHeapHooks()
{
    static const bool installed = [] {
        __sanitizer_install_malloc_and_free_hooks(onAllocate, onRelease);
        return true;
    }();
    (void)installed;
}

// Starts a measurement: the peak becomes the current live size.
inline std::int64_t startHeapMeasure()
{
    const std::int64_t live = liveBytes.load();
    peakBytes.store(live);
    return live;
}

// Traps when the heap grew by more than `factor` bytes per input byte plus
// `slack` bytes since `start`.
inline void checkHeapGrowth(std::int64_t start, size_t inputSize, std::int64_t factor,
                            std::int64_t slack, const char* what)
{
    const std::int64_t grown = peakBytes - start;
    if (grown > factor * std::int64_t(inputSize) + slack) {
        std::fprintf(stderr, "%s: heap peak grew by %lld bytes for %zu input bytes\n", what,
                     static_cast<long long>(grown), inputSize);
        __builtin_trap();
    }
}

} // namespace ovrant::fuzz
