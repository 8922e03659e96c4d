// Where objects and components live: size classes cut from large blocks that ask the system for
// huge pages, so passes over thousands of them (tweens, physics, transforms) touch a few pages
// instead of one per target. Freed records go back to their class's list and are reused; blocks
// are kept for the life of the process.
#pragma once
#include <cstddef>
#include <cstdint>
#include <new>

namespace morsel::object_heap {

// Under AddressSanitizer every record comes from the plain heap, so a use after free is caught.
#if defined(__SANITIZE_ADDRESS__)  // GCC
inline constexpr bool kPlainHeap = true;
#elif defined(__has_feature)  // Clang
inline constexpr bool kPlainHeap = __has_feature(address_sanitizer);
#else
inline constexpr bool kPlainHeap = false;
#endif

void* allocate(std::size_t size);
void release(void* p, std::size_t size) noexcept;
// How many records allocate() has handed out from its own blocks (the rest came from the plain
// heap), for the benchmarks that count a frame's allocations.
std::uint64_t handed_out();

// A base whose derived types are made here. A virtual destructor passes the most derived type's
// size to the sized delete; over-aligned types take the plain heap.
struct OnObjectHeap {
    static void* operator new(std::size_t n) { return allocate(n); }
    static void operator delete(void* p, std::size_t n) noexcept { release(p, n); }
    static void* operator new(std::size_t n, std::align_val_t a) { return ::operator new(n, a); }
    static void operator delete(void* p, std::size_t, std::align_val_t a) noexcept { ::operator delete(p, a); }
};

}  // namespace morsel::object_heap
