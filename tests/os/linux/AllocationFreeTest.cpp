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

// Every form that takes its block from malloc and gives it back to free is replaced, the nothrow
// and array ones too: a library that allocates with one form and frees with another (GoogleTest
// 1.16's std::stable_sort buffer comes from the nothrow new and goes to the plain delete) must
// meet the same pair, or AddressSanitizer, which replaces the forms left here, sees a mismatch.
namespace {
void* Counted(std::size_t bytes) noexcept {
  ++allocations;
  return std::malloc(bytes == 0 ? 1 : bytes);
}
}  // namespace

void* operator new(std::size_t bytes) {
  if (void* block = Counted(bytes)) return block;
  throw std::bad_alloc();
}
void* operator new[](std::size_t bytes) { return operator new(bytes); }
void* operator new(std::size_t bytes, const std::nothrow_t&) noexcept { return Counted(bytes); }
void* operator new[](std::size_t bytes, const std::nothrow_t&) noexcept { return Counted(bytes); }
void operator delete(void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { std::free(block); }

namespace {

TEST(QueryPhysicalMemory, AllocatesNothingPerCall) {
  QueryPhysicalMemory();  // opens /proc/meminfo once
  const long before = allocations.load();
  for (int tick = 0; tick < 100; ++tick) QueryPhysicalMemory();
  EXPECT_EQ(allocations.load(), before);
}

}  // namespace
