#include "vantorel/bench/heap.h"

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>

// The replaced operators pair malloc with free themselves, which GCC's inlined view of the
// library cannot see.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
namespace {
std::atomic<std::size_t> g_heap_now{0};
std::atomic<std::size_t> g_heap_peak{0};

void note_alloc(void* p) {
  if (!p) return;
  const std::size_t now = g_heap_now += ::malloc_usable_size(p);
  std::size_t peak = g_heap_peak.load(std::memory_order_relaxed);
  while (now > peak && !g_heap_peak.compare_exchange_weak(peak, now)) {
  }
}
}  // namespace

void* operator new(std::size_t size) {
  void* p = std::malloc(size ? size : 1);
  if (!p) throw std::bad_alloc();
  note_alloc(p);
  return p;
}
void operator delete(void* p) noexcept {
  if (!p) return;
  g_heap_now -= ::malloc_usable_size(p);
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }

namespace vnt::bench {

HeapPeak::HeapPeak() : base_(g_heap_now.load()) { g_heap_peak = base_; }

std::size_t HeapPeak::held() const { return g_heap_peak.load() - base_; }

}  // namespace vnt::bench
