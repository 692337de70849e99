// Working arrays of the composite offset: a few entries in the frame, a long chain's on the heap; not for callers
// outside bspline/offset/.
#pragma once

#include <climits>
#include <cstddef>
#include <memory>

#include "bspline/bspline.h"

namespace bsoffset {

// A working array in the frame up to Local entries, on the heap beyond: zero-filled (take), or as it comes where
// every entry is written before it is read (reserve), which spares a long chain a pass over it. Entries aligned
// beyond what the allocator gives (a cache line's) are placed on their alignment within a block that much larger.
template <class T, int Local>
class Work {
 public:
  Work() = default;
  Work(const Work &) = delete;
  Work &operator=(const Work &) = delete;
  ~Work() {
    if (raw_) BSdbgfree(raw_);
  }
  bool take(int n) {
    if (!reserve(n)) return false;
    for (int i = 0; i < n; ++i) p_[i] = T();
    return true;
  }
  bool reserve(int n) {
    constexpr int pad = alignof(T) > alignof(double) ? static_cast<int>(alignof(T)) : 0;
    if (n > static_cast<int>((INT_MAX - pad) / sizeof(T))) return false;
    if (raw_) BSdbgfree(raw_), raw_ = nullptr;
    if (n <= Local) {
      p_ = local_;
      return true;
    }
    raw_ = BSdbgmalloc(n * static_cast<int>(sizeof(T)) + pad);
    std::size_t room = static_cast<std::size_t>(n) * sizeof(T) + static_cast<std::size_t>(pad);
    void *at = raw_;
    p_ = raw_ ? static_cast<T *>(std::align(alignof(T), room - static_cast<std::size_t>(pad), at, room)) : nullptr;
    return p_ != nullptr;
  }
  T &operator[](int i) { return p_[i]; }
  const T &operator[](int i) const { return p_[i]; }
  T *data() { return p_; }

 private:
  T local_[Local];
  void *raw_ = nullptr;
  T *p_ = local_;
};

}  // namespace bsoffset
