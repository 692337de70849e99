/*
 * Serves the geometry library's calls with test controls attached. An allocator records every live
 * block in a set, so tests can read live blocks, requests and frees of unknown pointers, and can
 * make the nth request fail. Services read and write a fixed-size word record holding 2D points,
 * classify poles by how flat they lie, compare curve ends, thin point strings, check knot vectors
 * and set tolerances. Each named service first calls Enter, which fails one call once
 * QnGeomFailService has armed that name. All of this state sits in one mutex-guarded Library, and
 * QnGeomReset restores its settings.
 */
#include "host/quarnet/geom_services.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <mutex>
#include <string>
#include <unordered_set>
#include <vector>

#include "bspline/bspline.h"  // the curve record only

namespace {

// Requests above this size get null. The same limit bounds point counts, so that count times size
// never overflows.
constexpr std::size_t kLargestBlock = std::size_t{1} << 30;

// One SetTolerance call as recorded: which (0 for distance, 1 for relative), the value asked for,
// and the rc it gave.
struct ToleranceCall {
  int which;
  double value;
  int rc;
};

// Process-wide state; the lock keeps the block table sound if the host calls from several threads.
struct Library {
  std::mutex lock;
  // Every block Take handed out that GeomFree has not yet released; QnGeomLiveBlocks reports its
  // size.
  std::unordered_set<void*> blocks;
  int requests = 0;
  // Counts down once per request, and the request that brings it to 0 fails. For example, 3 fails
  // the third request from now; 0 means off.
  int failAt = 0;
  int foreignFrees = 0;
  // The names armed to fail; each name fails one call, then is erased. Arming the same name twice
  // still fails only once.
  std::unordered_set<std::string> failing;
  double distTolerance = 1e-6;
  double relTolerance = 1e-10;
  std::vector<ToleranceCall> toleranceCalls;
};

Library& Lib() {
  static Library* library = new Library;  // never destroyed: blocks may be freed during shutdown
  return *library;
}

// The names QnGeomFailService accepts, and so the only keys Enter and SetTolerance can ever find
// in `failing`.
const char* const kServices[] = {
    "GeomRcFromMathError", "GeomType150Copy",        "GeomType150Clone",  "GeomType150Free",
    "GeomType150EndPoints", "GeomType150Validate",   "GeomType150Print",  "GeomScopeOfPoles",
    "GeomFormFromScope",    "GeomPointsToLineString", "GeomValidateKnots", "GeomSetDistTolerance",
    "GeomSetRelTolerance"};

// Sets *rc to 0, or to 1 when a test asked this service to fail (answered true: the service does nothing).
bool Enter(const char* service, int* rc) {
  Library& lib = Lib();
  std::lock_guard<std::mutex> hold(lib.lock);
  // Nothing is looked up (nor allocated) unless a test armed a failure.
  bool fail = !lib.failing.empty() && lib.failing.erase(service) > 0;
  if (rc) *rc = fail ? 1 : 0;
  return fail;
}

// One allocation request; `overflowed` is a count times size that did not fit.
void* Take(std::size_t bytes, bool zero, bool overflowed) {
  Library& lib = Lib();
  std::lock_guard<std::mutex> hold(lib.lock);
  ++lib.requests;
  // The count moves only while positive, so once the armed request has failed, later ones go
  // through.
  if (lib.failAt > 0 && --lib.failAt == 0) return nullptr;
  // The request has already been counted, so oversized and overflowing requests still show in
  // QnGeomRequests.
  if (overflowed || bytes > kLargestBlock) return nullptr;
  // A zero-byte request gets one byte, so the answer is a distinct non-null pointer that the set
  // can track and GeomFree can release.
  void* block = zero ? std::calloc(bytes ? bytes : 1, 1) : std::malloc(bytes ? bytes : 1);
  if (!block) return nullptr;
  // Unzeroed blocks get a fixed byte in every position, so code that reads memory it never wrote
  // does not happen to see zeros.
  if (!zero) std::memset(block, 0xCD, bytes);
  // The library's allocator answers null when out of memory, also when its own bookkeeping cannot grow.
  try {
    lib.blocks.insert(block);
  } catch (const std::exception&) {
    std::free(block);
    return nullptr;
  }
  return block;
}

bool Finite(const double* values, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    if (!std::isfinite(values[i])) return false;
  }
  return true;
}

// ---- Type 150

using Words = std::uintptr_t*;

Words WordsOf(void* record) { return static_cast<Words>(record); }
const std::uintptr_t* WordsOf(const void* record) { return static_cast<const std::uintptr_t*>(record); }

// All kQnType150Words words are zero: the state Free leaves behind, and the only unsound-looking
// destination Clone accepts.
bool IsEmpty150(const std::uintptr_t* w) {
  for (int i = 0; i < kQnType150Words; ++i) {
    if (w[i] != 0) return false;
  }
  return true;
}

// A record whose words hang together: the mark, a closed flag of 0 or 1, two doubles a point and an array
// for any points it counts.
bool IsSound150(const std::uintptr_t* w) {
  // w[1] is the point count, w[2] the address of 2*count doubles, w[4] the closed flag and w[5]
  // the values per point; w[3] is not checked. The count bound keeps count*16 bytes within
  // kLargestBlock.
  return w[0] == kQnType150Mark && w[4] <= 1 && w[5] == 2 && (w[1] == 0 || w[2] != 0) &&
         w[1] <= kLargestBlock / (2 * sizeof(double));
}

const double* Points150(const std::uintptr_t* w) { return reinterpret_cast<const double*>(w[2]); }

// A new array of `count` 2D points copied from `points`; null when there is no memory.
double* DuplicatePoints(std::uintptr_t count, const double* points) {
  // Callers bound count, so the product fits. A count of 0 still gets a tracked one-byte block,
  // and the copy is skipped.
  std::size_t bytes = static_cast<std::size_t>(count) * 2 * sizeof(double);
  double* copy = static_cast<double*>(GeomMalloc(bytes));
  if (copy && bytes) std::memcpy(copy, points, bytes);
  return copy;
}

// ---- Classification

double Distance(const double* a, const double* b) {
  return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

void Cross(const double* a, const double* b, double* out) {
  out[0] = a[1] * b[2] - a[2] * b[1];
  out[1] = a[2] * b[0] - a[0] * b[2];
  out[2] = a[0] * b[1] - a[1] * b[0];
}

double Norm(const double* v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

// The distance of p from the line through a along the unit vector d.
double LineDistance(const double* p, const double* a, const double* d) {
  const double v[3] = {p[0] - a[0], p[1] - a[1], p[2] - a[2]};
  double c[3];
  // Since d has unit length, the length of (p-a)×d equals the perpendicular distance.
  Cross(v, d, c);
  return Norm(c);
}

// Answers 3 when all poles lie within tol of the first, 2 when they lie within tol of one line, 1
// when they lie within tol of one plane, and 4 otherwise. For example, (0,0,0), (1,0,0), (2,0,0)
// take the far pole 2 at distance 2; every line distance is 0, so the answer is 2.
int ScopeOf(const double* pts, int n, double tol) {
  const double* first = pts;
  // The line runs from the first pole to the one farthest from it, the plane adds the one farthest from the
  // line: the widest base keeps the tests sound for poles that crowd near the first.
  int farthest = 0;
  double farDistance = 0.0;
  for (int i = 1; i < n; ++i) {
    double d = Distance(&pts[3 * i], first);
    if (d > farDistance) farthest = i, farDistance = d;
  }
  // This also covers a single pole. Past this point farDistance exceeds tol, which is positive, so
  // the division below is by a non-zero value.
  if (farDistance <= tol) return 3;
  const double* end = &pts[3 * farthest];
  const double dir[3] = {(end[0] - first[0]) / farDistance, (end[1] - first[1]) / farDistance,
                         (end[2] - first[2]) / farDistance};
  int side = 0;
  double sideDistance = 0.0;
  for (int i = 1; i < n; ++i) {
    double d = LineDistance(&pts[3 * i], first, dir);
    if (d > sideDistance) side = i, sideDistance = d;
  }
  if (sideDistance <= tol) return 2;
  const double* s = &pts[3 * side];
  const double toSide[3] = {s[0] - first[0], s[1] - first[1], s[2] - first[2]};
  double normal[3];
  // The normal's length is |dir|·|toSide|·sinθ, which equals sideDistance and exceeds tol, so the
  // division below is sound.
  Cross(dir, toSide, normal);
  const double length = Norm(normal);
  for (int i = 1; i < n; ++i) {
    const double* p = &pts[3 * i];
    // Signed height of the pole above the plane through first; only its size counts.
    double h = ((p[0] - first[0]) * normal[0] + (p[1] - first[1]) * normal[1] + (p[2] - first[2]) * normal[2]) /
               length;
    if (std::fabs(h) > tol) return 4;
  }
  return 1;
}

// The pole i unweighted; false for a zero or non-finite weight or pole.
bool Unweighted(const double* poles, const double* weights, int i, double* out) {
  // Non-rational poles weigh 1, so they come back unchanged.
  double w = weights ? weights[i] : 1.0;
  if (!std::isfinite(w) || w == 0.0) return false;
  for (int k = 0; k < 3; ++k) out[k] = poles[3 * i + k] / w;
  // A tiny weight can push the quotient to infinity, so the divided point is checked as well.
  return Finite(out, 3);
}

void SetTolerance(int which, double value, int* rc) {
  Library& lib = Lib();
  std::lock_guard<std::mutex> hold(lib.lock);
  int code = 0;
  // An armed failure is used up and leaves the tolerance alone, but the call is still recorded,
  // with rc 1.
  if (!lib.failing.empty() && lib.failing.erase(which == 0 ? "GeomSetDistTolerance" : "GeomSetRelTolerance") > 0) {
    code = 1;
  } else if (!(std::isfinite(value) && value > 0.0)) {
    code = 2;
  } else {
    (which == 0 ? lib.distTolerance : lib.relTolerance) = value;
  }
  try {
    lib.toleranceCalls.push_back({which, value, code});
  } catch (const std::exception&) {
    // The record is the tests' reading; the setting itself has been made.
  }
  if (rc) *rc = code;
}

double DistTolerance() {
  Library& lib = Lib();
  std::lock_guard<std::mutex> hold(lib.lock);
  return lib.distTolerance;
}

}  // namespace

extern "C" {

void* GeomMalloc(std::size_t bytes) { return Take(bytes, false, false); }

void* GeomCalloc(std::size_t count, std::size_t size) {
  // Overflow is caught by dividing rather than multiplying. For example, with size 16 and count
  // 2^27, the limit 2^30/16 is 2^26, so the request is refused. A size of 0 makes a zero-byte
  // request.
  return Take(count * size, true, size && count > kLargestBlock / size);
}

void GeomFree(void* block) {
  if (!block) return;
  Library& lib = Lib();
  {
    std::lock_guard<std::mutex> hold(lib.lock);
    // A pointer this allocator never gave out, or already freed, is only counted and never passed
    // to free.
    if (lib.blocks.erase(block) == 0) {
      ++lib.foreignFrees;
      return;
    }
  }
  // Freed after the lock is dropped; the block has already left the set.
  std::free(block);
}

void GeomRcFromMathError(int code, int* rc) {
  // Codes BSRC_ALLOC_CURVE and BSRC_NO_SCRATCH become 6 and all others become 1; with a null rc
  // nothing is written.
  if (Enter("GeomRcFromMathError", rc) || !rc) return;
  *rc = code == BSRC_ALLOC_CURVE || code == BSRC_NO_SCRATCH ? 6 : 1;
}

void GeomType150Copy(std::uintptr_t count, std::uintptr_t points, std::uintptr_t closed, std::uintptr_t perPoint,
                     void* block, int* rc) {
  if (Enter("GeomType150Copy", rc)) return;
  const double* source = reinterpret_cast<const double*>(points);
  if (!block || perPoint != 2 || closed > 1 || (count && !source) ||
      count > kLargestBlock / (2 * sizeof(double))) {
    *rc = 1;
    return;
  }
  // The copy is made before the record is touched, so running out of memory gives rc 6 with the
  // block unchanged.
  double* own = DuplicatePoints(count, source);
  if (!own) {
    *rc = 6;
    return;
  }
  Words w = WordsOf(block);
  // Earlier contents are overwritten without being read; w[3] stays 0.
  std::memset(w, 0, kQnType150Words * sizeof *w);
  w[0] = kQnType150Mark;
  w[1] = count;
  w[2] = reinterpret_cast<std::uintptr_t>(own);
  w[4] = closed;
  w[5] = 2;
}

void GeomType150Clone(const void* source, void* destination, int* rc) {
  if (Enter("GeomType150Clone", rc)) return;
  if (!source || !destination || !IsSound150(WordsOf(source))) {
    *rc = 1;
    return;
  }
  const std::uintptr_t* from = WordsOf(source);
  Words to = WordsOf(destination);
  // Cloning a record onto itself succeeds with no change.
  if (from == to) return;
  // The destination must be empty or sound, so that its w[2] can safely be reused or freed.
  if (!IsEmpty150(to) && !IsSound150(to)) {
    *rc = 1;
    return;
  }
  // With equal counts the destination's own array is reused, so nothing is allocated; w[3] keeps
  // its value.
  if (to[0] == kQnType150Mark && to[1] == from[1]) {
    if (from[1]) std::memcpy(reinterpret_cast<double*>(to[2]), Points150(from), from[1] * 2 * sizeof(double));
    to[4] = from[4];
    return;
  }
  // The new array is taken before the old one is freed, so a failure leaves the destination whole,
  // with rc 6.
  double* own = DuplicatePoints(from[1], Points150(from));
  if (!own) {
    *rc = 6;
    return;
  }
  if (to[2]) GeomFree(reinterpret_cast<void*>(to[2]));
  to[0] = kQnType150Mark;
  to[1] = from[1];
  to[2] = reinterpret_cast<std::uintptr_t>(own);
  to[3] = 0;
  to[4] = from[4];
  to[5] = 2;
}

void GeomType150Free(void* record, int* rc) {
  if (Enter("GeomType150Free", rc)) return;
  if (!record) {
    *rc = 1;
    return;
  }
  Words w = WordsOf(record);
  // An empty record has nothing to free and gives rc 0, so freeing twice succeeds.
  if (IsEmpty150(w)) return;
  if (!IsSound150(w)) {
    *rc = 1;
    return;
  }
  if (w[2]) GeomFree(reinterpret_cast<void*>(w[2]));
  // The record becomes empty again, ready for Copy or Clone.
  std::memset(w, 0, kQnType150Words * sizeof *w);
}

void GeomType150EndPoints(const void* record, double start[3], double end[3], int* rc) {
  if (Enter("GeomType150EndPoints", rc)) return;
  const std::uintptr_t* w = WordsOf(record);
  if (!record || !start || !end || !IsSound150(w) || w[1] == 0) {
    *rc = 1;
    return;
  }
  const double* points = Points150(w);
  // A closed record ends at its first point. For an open record of 4 points, last is points+6, the
  // fourth point. Both ends get z 0.
  const double* last = w[4] ? points : points + 2 * (w[1] - 1);
  start[0] = points[0], start[1] = points[1], start[2] = 0.0;
  end[0] = last[0], end[1] = last[1], end[2] = 0.0;
}

void GeomType150Validate(std::FILE* stream, const void* record, int* valid, int* rc) {
  if (Enter("GeomType150Validate", rc)) return;
  if (!record || !valid) {
    *rc = 1;
    return;
  }
  const std::uintptr_t* w = WordsOf(record);
  const char* fault = nullptr;
  // The checks run in order and only the first fault is written. An invalid record still gives rc
  // 0: *valid carries the answer, and rc only a failed call.
  if (!IsSound150(w))
    fault = "damaged record";
  else if (w[1] < 2)
    fault = "fewer than two points";
  else if (!Finite(Points150(w), w[1] * 2))
    fault = "point not finite";
  *valid = fault ? 0 : 1;
  if (fault && stream) std::fprintf(stream, "Type150: %s\n", fault);
}

void GeomType150Print(std::FILE* stream, const void* record, int verbose, int* rc) {
  if (Enter("GeomType150Print", rc)) return;
  const std::uintptr_t* w = WordsOf(record);
  if (!record || !IsSound150(w)) {
    *rc = 1;
    return;
  }
  // A null stream prints to stderr.
  if (!stream) stream = stderr;
  std::fprintf(stream, "Type150{\npoints %lu closed %lu\n", static_cast<unsigned long>(w[1]),
               static_cast<unsigned long>(w[4]));
  if (verbose) {
    const double* p = Points150(w);
    // %.17g writes enough digits for each double to read back exactly.
    for (std::uintptr_t i = 0; i < w[1]; ++i) std::fprintf(stream, "%.17g %.17g\n", p[2 * i], p[2 * i + 1]);
  }
  std::fprintf(stream, "}Type150\n");
}

void GeomScopeOfPoles(int count, const double* poles, int rational, const double* weights, std::uint8_t* scope,
                      int* rc) {
  if (Enter("GeomScopeOfPoles", rc)) return;
  if (count < 1 || !poles || !scope || (rational && !weights)) {
    *rc = 1;
    return;
  }
  // Plain poles are their own unweighted points: only weighted ones are divided into a copy.
  std::vector<double> divided;
  const double* pts = poles;
  if (rational) {
    divided.resize(3 * static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
      if (!Unweighted(poles, weights, i, &divided[3 * i])) {
        *rc = 1;
        return;
      }
    }
    pts = divided.data();
  } else if (!Finite(poles, 3 * static_cast<std::size_t>(count))) {
    *rc = 1;
    return;
  }
  *scope = static_cast<std::uint8_t>(ScopeOf(pts, count, DistTolerance()));
}

void GeomFormFromScope(const VOQbsp_curve* curve, std::uint8_t, std::uint8_t* form, int* rc) {
  if (Enter("GeomFormFromScope", rc)) return;
  if (!curve || !form || curve->num_poles < 1 || !curve->poles || (curve->rational && !curve->weights)) {
    *rc = 1;
    return;
  }
  // A periodic curve gets 6 without its poles being looked at. Otherwise the form is 2 when the
  // first and last unweighted poles lie within tolerance of each other, and 1 when they do not.
  if (curve->periodic) {
    *form = 6;
    return;
  }
  const double* weights = curve->rational ? curve->weights : nullptr;
  double first[3], last[3];
  if (!Unweighted(curve->poles, weights, 0, first) ||
      !Unweighted(curve->poles, weights, curve->num_poles - 1, last)) {
    *rc = 1;
    return;
  }
  *form = Distance(first, last) <= DistTolerance() ? 2 : 1;
}

void GeomPointsToLineString(int n, const double* points, int dimension, int mode, int* aux, int* m, double* out,
                            int* rc) {
  if (Enter("GeomPointsToLineString", rc)) return;
  if (n < 1 || !points || !m || !out || (dimension != 2 && dimension != 3) || mode != 1 ||
      !Finite(points, static_cast<std::size_t>(n) * dimension)) {
    *rc = 1;
    return;
  }
  const double tol = DistTolerance();
  const std::size_t step = static_cast<std::size_t>(dimension);
  // memmove lets out be points itself: the write index never passes the read index.
  std::memmove(out, points, step * sizeof(double));
  int kept = 1;
  for (int i = 1; i < n; ++i) {
    const double* p = points + i * step;
    const double* last = out + (kept - 1) * step;
    double sum = 0.0;
    for (std::size_t k = 0; k < step; ++k) sum += (p[k] - last[k]) * (p[k] - last[k]);
    // Each point is compared with the last point kept, not with its input neighbour. For example,
    // with tol 1e-6, (0,0), (5e-7,0), (9e-7,0) keeps only (0,0), since 9e-7 is still within tol of
    // it.
    if (std::sqrt(sum) <= tol) continue;
    std::memmove(out + kept * step, p, step * sizeof(double));
    ++kept;
  }
  *m = kept;
  // aux gets the number of points dropped.
  if (aux) *aux = n - kept;
}

void GeomValidateKnots(int count, int order, const double* knots, double tolerance, int* ok, int* rc) {
  if (Enter("GeomValidateKnots", rc)) return;
  if (!knots || !ok || count < 0 || !(std::isfinite(tolerance) && tolerance >= 0.0)) {
    *rc = 1;
    return;
  }
  *ok = 0;
  // count-order < order means fewer than 2·order knots. Like the checks below, this is an answer
  // of ok 0 with rc 0, not a failed call.
  if (order < 2 || count - order < order || !Finite(knots, static_cast<std::size_t>(count))) return;
  for (int i = 1; i < count; ++i) {
    if (knots[i] < knots[i - 1]) return;
  }
  // The ends of the parameter range. For example, with order 3 and count 7, low is knots[2] and
  // high is knots[4].
  const double low = knots[order - 1], high = knots[count - order];
  if (!(high - low > tolerance)) return;
  // Groups runs of knots that each lie within tolerance of the next one. A run longer than order
  // that lies more than tolerance from both ends fails. For example, order 3 with knots
  // 0,0,0,1,1,1,1,2,2,2 has an interior run of four 1s, so ok stays 0.
  for (int i = 0; i < count;) {
    int j = i;
    while (j + 1 < count && knots[j + 1] - knots[j] <= tolerance) ++j;
    bool interior = knots[i] - low > tolerance && high - knots[j] > tolerance;
    if (interior && j - i + 1 > order) return;
    i = j + 1;
  }
  *ok = 1;
}

void GeomSetDistTolerance(double value, int* rc) { SetTolerance(0, value, rc); }
void GeomSetRelTolerance(double value, int* rc) { SetTolerance(1, value, rc); }

// Not guarded by Enter, so tests cannot make it fail.
void GeomLoopOrientation(int n, const double* points, int* orientation) {
  if (!orientation) return;
  double area = 0.0;
  // The shoelace sum gives twice the signed area. A counter-clockwise loop, a zero area, null
  // points and n ≤ 0 all answer 1.
  for (int i = 0; points && i < n; ++i) {
    const double* a = points + 2 * i;
    const double* b = points + 2 * ((i + 1) % n);
    area += a[0] * b[1] - b[0] * a[1];
  }
  *orientation = area >= 0.0 ? 1 : 0;
}

int QnGeomLiveBlocks() {
  Library& lib = Lib();
  std::lock_guard<std::mutex> hold(lib.lock);
  return static_cast<int>(lib.blocks.size());
}

int QnGeomRequests() {
  Library& lib = Lib();
  std::lock_guard<std::mutex> hold(lib.lock);
  return lib.requests;
}

void QnGeomFailAllocAt(int n) {
  Library& lib = Lib();
  std::lock_guard<std::mutex> hold(lib.lock);
  // A non-positive n switches the counted failure off.
  lib.failAt = n > 0 ? n : 0;
}

int QnGeomForeignFrees() {
  Library& lib = Lib();
  std::lock_guard<std::mutex> hold(lib.lock);
  return lib.foreignFrees;
}

// Only names listed in kServices are armed; any other name returns 0 and changes nothing.
int QnGeomFailService(const char* name) {
  if (!name) return 0;
  for (const char* known : kServices) {
    if (std::strcmp(known, name) == 0) {
      Library& lib = Lib();
      std::lock_guard<std::mutex> hold(lib.lock);
      lib.failing.insert(known);
      return 1;
    }
  }
  return 0;
}

double QnGeomDistTolerance() { return DistTolerance(); }

double QnGeomRelTolerance() {
  Library& lib = Lib();
  std::lock_guard<std::mutex> hold(lib.lock);
  return lib.relTolerance;
}

int QnGeomToleranceCallCount() {
  Library& lib = Lib();
  std::lock_guard<std::mutex> hold(lib.lock);
  return static_cast<int>(lib.toleranceCalls.size());
}

int QnGeomToleranceCall(int index, int* which, double* value, int* rc) {
  Library& lib = Lib();
  std::lock_guard<std::mutex> hold(lib.lock);
  // An index out of range answers 0 and leaves every output untouched.
  if (index < 0 || index >= static_cast<int>(lib.toleranceCalls.size())) return 0;
  const ToleranceCall& call = lib.toleranceCalls[index];
  if (which) *which = call.which;
  if (value) *value = call.value;
  if (rc) *rc = call.rc;
  return 1;
}

// Live blocks and the request count are kept, so block totals carry across resets.
void QnGeomReset() {
  Library& lib = Lib();
  std::lock_guard<std::mutex> hold(lib.lock);
  lib.failAt = 0;
  lib.foreignFrees = 0;
  lib.failing.clear();
  lib.distTolerance = 1e-6;
  lib.relTolerance = 1e-10;
  lib.toleranceCalls.clear();
}

}  // extern "C"
