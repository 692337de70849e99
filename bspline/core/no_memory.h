// How a routine of the library answers when the standard allocator runs out (std::bad_alloc, or std::length_error
// from a size that cannot be had): with rc 33 through its ordinary exit, never with an exception, since its callers
// are C-style code and a COM server that must not be unwound through. Only the routines that callers call and that
// reach a container or new carry it; inside the library an exception travels from the allocation to the nearest
// of them, and what the routines between made is released by its owners' destructors on the way.
//
// Used as a function-try-block, so that a routine's body is left as it was:
//   void BSroutine(..., int *rc) try {
//     ...
//   } BS_NO_MEMORY(rc, "BSroutine", "bsroutine")
// and, in a routine that answers a value, BS_NO_MEMORY(rc, "BSroutine", "bsroutine", BSFALSE).
// The handlers cost nothing until something throws (table-driven unwinding on both targets).
#pragma once

#include "bspline/core/exit.h"

#include <exception>
#include <new>
#include <stdexcept>
#include <vector>

inline void BSnomemory(int *rc, const char *name, const char *lname) {
  int local = 0;
  if (!rc) rc = &local;
  *rc = BSRC_NO_SCRATCH;
  BSexit(rc, name, lname);
}

#define BS_NO_MEMORY(rc, name, lname, ...)  \
  catch (const std::bad_alloc &) {          \
    BSnomemory(rc, name, lname);            \
    return __VA_ARGS__;                     \
  }                                         \
  catch (const std::length_error &) {       \
    BSnomemory(rc, name, lname);            \
    return __VA_ARGS__;                     \
  }

// Releases the curve records a list still holds when its scope is left by an exception, and only then: on an
// ordinary return the list's owner has taken them or released them itself.
class BScurvesonthrow {
 public:
  explicit BScurvesonthrow(std::vector<VOQbsp_curve *> *list) : list_(list), entered_(std::uncaught_exceptions()) {}
  BScurvesonthrow(const BScurvesonthrow &) = delete;
  BScurvesonthrow &operator=(const BScurvesonthrow &) = delete;
  ~BScurvesonthrow() {
    if (std::uncaught_exceptions() <= entered_) return;
    for (VOQbsp_curve *&p : *list_) {
      int ignored = 0;
      if (p) BSfreevoqcv(p, &ignored);
      p = nullptr;
    }
  }

 private:
  std::vector<VOQbsp_curve *> *list_;
  int entered_;
};
