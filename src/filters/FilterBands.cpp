// Chunks of rows computed in bands on threads, written in order.
#include "filters/FilterBands.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <thread>
#include <vector>

namespace tf {

namespace {

// The count stored by SetFilterThreads; 0 means follow the processor.
std::atomic<int32_t> gThreads{0};

// hardware_concurrency returns 0 when it cannot tell, which is taken as 1; larger counts are
// capped at 64.
int32_t ProcessorThreads() {
  const unsigned n = std::thread::hardware_concurrency();
  return n == 0 ? 1 : static_cast<int32_t>(std::min(n, 64u));
}

// The rows a band computes at least (fewer bands for fewer rows).
constexpr int32_t kBandRows = 64;

}  // namespace

// Gives the stored count when it is above 0, else the processor's, so the result always lies
// between 1 and 64.
int32_t FilterThreads() {
  const int32_t n = gThreads.load(std::memory_order_relaxed);
  return n > 0 ? n : ProcessorThreads();
}

// Any count of 0 or less goes back to the processor count; larger counts are capped at 64.
void SetFilterThreads(int32_t threads) { gThreads.store(threads > 0 ? std::min(threads, 64) : 0); }

// Computes rows top..bottom, n values each, in chunks of threads x 64 rows. Each chunk is split
// into bands computed in parallel, then written row by row in order. compute fills the values and
// written bytes for rows [y0, y1). A false from beforeWrite or write returns false at once.
bool BandedRows(int32_t top, int32_t bottom, int32_t n,
                const std::function<void(int32_t, int32_t, uint32_t*, uint8_t*)>& compute,
                const std::function<bool(int32_t, int32_t)>& beforeWrite,
                const std::function<bool(int32_t, const uint32_t*, const uint8_t*)>& write) {
  // An empty range or width counts as success with no calls.
  if (bottom <= top || n <= 0) return true;
  const int32_t threads = FilterThreads();
  const int32_t chunkRows = std::max(1, threads) * kBandRows;
  const size_t row = static_cast<size_t>(n);
  // The buffers are sized for one chunk, or the whole range if that is smaller, and are reused by
  // every chunk.
  std::vector<uint32_t> values(row * static_cast<size_t>(std::min(chunkRows, bottom - top)));
  std::vector<uint8_t> written(values.size());
  for (int32_t first = top; first < bottom; first += chunkRows) {
    const int32_t last = std::min(bottom, first + chunkRows);
    const int32_t rows = last - first;
    // At most one band per 64 rows and never more than the thread count. For example, 4 threads
    // and a chunk of 100 rows give (100 + 63) / 64 = 2 bands.
    const int32_t bands = std::min(threads, (rows + kBandRows - 1) / kBandRows);
    std::vector<std::exception_ptr> failures(static_cast<size_t>(bands));
    const auto band = [&](int32_t b) {
      // Band b covers rows*b/bands up to rows*(b+1)/bands, worked in 64 bits. For example, 256
      // rows in 4 bands give 0..64, 64..128, 128..192 and 192..256.
      const int32_t y0 = first + static_cast<int32_t>(int64_t{rows} * b / bands);
      const int32_t y1 = first + static_cast<int32_t>(int64_t{rows} * (b + 1) / bands);
      if (y1 <= y0) return;
      try {
        const size_t at = row * static_cast<size_t>(y0 - first);
        compute(y0, y1, values.data() + at, written.data() + at);
      } catch (...) {
        // Each band keeps its exception in its own slot, so no two threads write the same element.
        failures[static_cast<size_t>(b)] = std::current_exception();
      }
    };
    if (bands <= 1) {
      band(0);
    } else {
      std::vector<std::thread> workers;
      workers.reserve(static_cast<size_t>(bands) - 1);
      // If creating a thread throws, the threads already started are joined before rethrowing,
      // because destroying a joinable std::thread calls std::terminate.
      try {
        for (int32_t b = 1; b < bands; ++b) workers.emplace_back(band, b);
      } catch (...) {
        for (std::thread& t : workers) t.join();
        throw;
      }
      // The calling thread computes band 0 itself while the workers run.
      band(0);
      for (std::thread& t : workers) t.join();
    }
    // After all bands have joined, the first failure in band order is rethrown, and later chunks
    // are never computed.
    for (const std::exception_ptr& f : failures)
      if (f) std::rethrow_exception(f);
    // beforeWrite sees the chunk's row range once every row in it is computed; false stops before
    // any of those rows is written.
    if (!beforeWrite(first, last)) return false;
    for (int32_t y = first; y < last; ++y) {
      const size_t at = row * static_cast<size_t>(y - first);
      if (!write(y, values.data() + at, written.data() + at)) return false;
    }
  }
  return true;
}

}  // namespace tf
