// The memory query allocates nothing once running: it is called every 500 ms for as long as the
// program runs. A program of its own, because it replaces the global operator new to count.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "os/PhysicalMemory.h"

namespace {
std::atomic<long> allocations{0};
}  // namespace

void* operator new(std::size_t bytes) {
  ++allocations;
  if (void* block = std::malloc(bytes == 0 ? 1 : bytes)) return block;
  throw std::bad_alloc();
}
void operator delete(void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }

namespace {

TEST(QueryPhysicalMemory, AllocatesNothingPerCall) {
  QueryPhysicalMemory();  // opens /proc/meminfo once
  const long before = allocations.load();
  for (int tick = 0; tick < 100; ++tick) QueryPhysicalMemory();
  EXPECT_EQ(allocations.load(), before);
}

}  // namespace
