// Heap accounting for the benchmarks that report the most heap a piece of work held. A
// program that links vnt_bench_heap has its global operator new and delete replaced by
// counting ones (malloc and free underneath), for its whole run.
#pragma once

#include <cstddef>

namespace vnt::bench {

// From construction on: the most heap held at once beyond what was held at construction.
// One at a time; the peak is process-wide.
class HeapPeak {
 public:
  HeapPeak();
  std::size_t held() const;

 private:
  std::size_t base_;
};

}  // namespace vnt::bench
