#include "AllocationCount.h"

#include <cstddef>
#include <cstdlib>
#include <new>

namespace {
thread_local bool t_counting = false;
thread_local int t_allocations = 0;
}  // namespace

int OrvixTest::CountAllocations(bool on) {
    const int counted = t_allocations;
    t_allocations = 0;
    t_counting = on;
    return counted;
}

void* operator new(std::size_t size) {
    if (t_counting) {
        ++t_allocations;
    }
    if (void* memory = std::malloc(size == 0 ? 1 : size)) {
        return memory;
    }
    throw std::bad_alloc();
}
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t /*size*/) noexcept { std::free(memory); }
