// Counts heap allocations by replacing the global operator new for the whole program.
// Include it from exactly one benchmark source per executable, never from engine or game code.
// Benchmarks read allocations() before and after their timed loop and report the difference.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>

#include "engine/object_heap.hpp"

namespace morsel::bench {
inline std::atomic<uint64_t> g_allocations{0};
// Objects and components come from the object heap's own blocks: each is counted too.
inline uint64_t allocations() { return g_allocations.load(std::memory_order_relaxed) + object_heap::handed_out(); }

inline void* counted_alloc(std::size_t n, std::size_t align = 0) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (n == 0) n = 1;
    void* p =
        align > alignof(std::max_align_t) ? std::aligned_alloc(align, (n + align - 1) / align * align) : std::malloc(n);
    return p;
}
}  // namespace morsel::bench

// Replacement functions may not be inline; this header has one includer per program.
void* operator new(std::size_t n) {
    if (void* p = morsel::bench::counted_alloc(n)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t n) {
    if (void* p = morsel::bench::counted_alloc(n)) return p;
    throw std::bad_alloc();
}
void* operator new(std::size_t n, std::align_val_t a) {
    if (void* p = morsel::bench::counted_alloc(n, static_cast<std::size_t>(a))) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t n, std::align_val_t a) {
    if (void* p = morsel::bench::counted_alloc(n, static_cast<std::size_t>(a))) return p;
    throw std::bad_alloc();
}
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return morsel::bench::counted_alloc(n); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return morsel::bench::counted_alloc(n); }
// GCC sees new and free() meet once these are inlined; here that pairing is the point.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
#pragma GCC diagnostic pop
