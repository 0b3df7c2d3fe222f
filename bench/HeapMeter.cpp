/*
 * Replaces the global operator new and delete with malloc-based versions that keep a running total
 * of bytes held and a high-water mark, which the three benchsupport functions read. Each block
 * counts as its malloc_usable_size, so the totals include the allocator's rounding. Both counters
 * are relaxed atomics: each update is atomic, but readings taken while other threads allocate are
 * only approximate.
 */
#include "HeapMeter.h"

#include <atomic>
#include <cstdlib>
#include <new>

#include <malloc.h>

namespace {

std::atomic<std::size_t> g_inUse{0};
std::atomic<std::size_t> g_peak{0};

void* Take(std::size_t size)
{
    // A zero-byte request still gets its own block, because operator new must return a distinct
    // pointer.
    void* p = std::malloc(size ? size : 1);
    if (!p)
        throw std::bad_alloc();
    const std::size_t now = g_inUse.fetch_add(malloc_usable_size(p), std::memory_order_relaxed) + malloc_usable_size(p);
    std::size_t peak = g_peak.load(std::memory_order_relaxed);
    // Raises the peak only while now is above it; when another thread wins the race, peak is
    // reloaded and compared again.
    while (now > peak && !g_peak.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
    }
    return p;
}

void Give(void* p) noexcept
{
    if (!p)
        return;
    g_inUse.fetch_sub(malloc_usable_size(p), std::memory_order_relaxed);
    std::free(p);
}

}  // namespace

void* operator new(std::size_t size) { return Take(size); }
void* operator new[](std::size_t size) { return Take(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    try {
        return Take(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void operator delete(void* p) noexcept { Give(p); }
void operator delete[](void* p) noexcept { Give(p); }
void operator delete(void* p, std::size_t) noexcept { Give(p); }
void operator delete[](void* p, std::size_t) noexcept { Give(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { Give(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { Give(p); }

namespace benchsupport {

std::size_t HeapBytesInUse()
{
    return g_inUse.load(std::memory_order_relaxed);
}

void ResetHeapPeak()
{
    g_peak.store(g_inUse.load(std::memory_order_relaxed), std::memory_order_relaxed);
}

std::size_t HeapPeakBytes()
{
    return g_peak.load(std::memory_order_relaxed);
}

}  // namespace benchsupport
