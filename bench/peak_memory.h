// The heap a call holds at its peak, counted in-process for every allocation of the program (ours, the peers'
// shared libraries and the C++ library alike): the C library's allocation functions are replaced by ones that keep
// a running count of live bytes and its high-water mark, then hand on to the C library's own. A block counts as its
// usable size and the allocator's word in front of it, so that many small nodes cost what they cost. Under
// AddressSanitizer, whose allocator owns these functions, its allocation hooks count the same way.
//
// Include in one translation unit of a program only.
#pragma once

#include <malloc.h>

#include <atomic>
#include <cstddef>
#include <cstdlib>

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer's allocator interface (its header does not come with every compiler).
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*)(const volatile void *, std::size_t),
                                                         void (*)(const volatile void *));
extern "C" std::size_t __sanitizer_get_allocated_size(const volatile void *);
#endif

namespace peak {

inline std::atomic<long long> live{0}, high{0};

inline void Grow(std::size_t bytes) {
  const long long now = live.fetch_add(static_cast<long long>(bytes), std::memory_order_relaxed) +
                        static_cast<long long>(bytes);
  long long seen = high.load(std::memory_order_relaxed);
  while (now > seen && !high.compare_exchange_weak(seen, now, std::memory_order_relaxed)) {
  }
}
inline void Shrink(std::size_t bytes) { live.fetch_sub(static_cast<long long>(bytes), std::memory_order_relaxed); }

// The most the heap held above its level at the start while `call` ran.
template <class Call>
long long Above(Call &&call) {
  const long long start = live.load(std::memory_order_relaxed);
  high.store(start, std::memory_order_relaxed);
  call();
  return high.load(std::memory_order_relaxed) - start;
}

}  // namespace peak

#if defined(__SANITIZE_ADDRESS__)

namespace peak {
inline void OnMalloc(const volatile void *, std::size_t size) { Grow(size + sizeof(std::size_t)); }
inline void OnFree(const volatile void *p) {
  if (p) Shrink(__sanitizer_get_allocated_size(p) + sizeof(std::size_t));
}
inline const bool hooked = __sanitizer_install_malloc_and_free_hooks(OnMalloc, OnFree) != 0;
}  // namespace peak

#else

extern "C" {
void *__libc_malloc(std::size_t);
void *__libc_calloc(std::size_t, std::size_t);
void *__libc_realloc(void *, std::size_t);
void *__libc_memalign(std::size_t, std::size_t);
void __libc_free(void *);

namespace peak {
inline void *Counted(void *p) {
  if (p) Grow(malloc_usable_size(p) + sizeof(std::size_t));
  return p;
}
}  // namespace peak

void *malloc(std::size_t size) { return peak::Counted(__libc_malloc(size)); }
void *calloc(std::size_t count, std::size_t size) { return peak::Counted(__libc_calloc(count, size)); }
void free(void *p) {
  if (p) peak::Shrink(malloc_usable_size(p) + sizeof(std::size_t));
  __libc_free(p);
}
void *realloc(void *p, std::size_t size) {
  const std::size_t before = p ? malloc_usable_size(p) + sizeof(std::size_t) : 0;
  void *q = __libc_realloc(p, size);
  if (!q && size) return nullptr;  // p is kept as it was
  if (p) peak::Shrink(before);
  return q ? peak::Counted(q) : nullptr;
}
void *memalign(std::size_t align, std::size_t size) { return peak::Counted(__libc_memalign(align, size)); }
void *aligned_alloc(std::size_t align, std::size_t size) { return memalign(align, size); }
int posix_memalign(void **out, std::size_t align, std::size_t size) {
  void *p = memalign(align, size);
  if (!p) return 12;  // ENOMEM
  *out = p;
  return 0;
}
void *valloc(std::size_t size) { return memalign(4096, size); }
void *pvalloc(std::size_t size) { return memalign(4096, (size + 4095) / 4096 * 4096); }
}

#endif
