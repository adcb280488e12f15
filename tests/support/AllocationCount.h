// Counts the calling thread's allocations through operator new, for a test that a call makes
// none. A binary that uses it links AllocationCount.cpp, which replaces the global operator new
// and delete with malloc and free, counting only while asked.
#pragma once

namespace OrvixTest {

// Starts counting (the count from 0), or stops and returns how many allocations there were.
int CountAllocations(bool on);

}  // namespace OrvixTest
