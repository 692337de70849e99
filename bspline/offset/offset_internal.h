// Pieces shared by the offset routines; not for callers outside bspline/offset/.
#pragma once

#include "bspline/bspline.h"
#include "bspline/intersect.h"

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <vector>

namespace bsoffset {

// Offset pieces are cut against each other in the xy projection of their local frame, and their own z must come
// back unchanged on every way out: the z coordinates of a curve's poles set aside (local room for 100 poles, then
// stack or heap) while the curve lies flat. Restoring writes them back once; the destructor restores what was not
// restored yet, so that a failure anywhere leaves the curve's z as it was.
class FlatZ {
 public:
  FlatZ() = default;
  FlatZ(const FlatZ &) = delete;
  FlatZ &operator=(const FlatZ &) = delete;
  ~FlatZ() { restore(); }

  // False (nothing changed) when no scratch memory can be had.
  bool flatten(VOQbsp_curve *cv) {
    restore();
    const int n = cv->num_poles > 0 ? cv->num_poles : 0;
    double *z = store_.take(static_cast<std::size_t>(n));
    if (!z) return false;
    for (int i = 0; i < n; ++i) z[i] = cv->poles[3 * i + 2], cv->poles[3 * i + 2] = 0.0;
    cv_ = cv, n_ = n, z_ = z;
    return true;
  }
  void restore() {
    if (!cv_) return;
    for (int i = 0; i < n_; ++i) cv_->poles[3 * i + 2] = z_[i];
    cv_ = nullptr;
  }

 private:
  BSscratch<100> store_;
  VOQbsp_curve *cv_ = nullptr;
  int n_ = 0;
  double *z_ = nullptr;
};

// BSpolyxcvcv, where with points given (two flags) a piece that the cut leaves one point, its crossing within its
// parameters' tolerances of the end it keeps, is not refused: it becomes that point, as an order-2 curve of two
// poles, its flag is set, and the other piece ends there.
void extend_to_meet(const VOQbsp_curve *cv1, const VOQbsp_curve *cv2, const std::int32_t ends[2],
                    VOQbsp_curve *out1, VOQbsp_curve *out2, bool *points, int *rc);

// BStstspn1, with room of the caller's for the offset points of the n parameters (3 each), or none.
void check_span(int n, double tol, double *params, double *targets, const VOQbsp_curve *span_cv,
                const VOQbsp_curve *off_cv, double *points, int *nbad, int *bad, int *nkeep, BSboolean *ok, int *rc);

// The distance of pt from cv (checked, with its knot tolerance ktol): the foot a Newton projection finds from the
// parameter u0, or the nearest point where that gives up.
void foot_distance(const VOQbsp_curve *cv, double ktol, double u0, const double pt[3], double *dist, int *rc);
// The distance of pt from cv (checked, with its knot tolerance ktol) and its foot (parameter u, point foot), where a
// Newton projection from the parameter u0 finds one; false where it gives up (rc 0) or fails (rc set).
bool near_foot(const VOQbsp_curve *cv, double ktol, double u0, const double pt[3], double *u, double foot[3],
               double *dist, int *rc);

// The offset points (3 each) of the n test parameters (params in any order, targets 3 each: the true offset points),
// each measured from span_cv (flat) in the plane: a point fails that lies farther than dist (at least 0) plus twice
// offset_tol from the curve point of its own parameter (on_curve, 3 each) and from the foot a Newton projection from
// there finds, as where the offset runs on along a straight run past the knot where the curve turns away. The
// margin is that of the offset's samples between its test points, which this gate leaves as they were. Only the
// outward stray is judged: inside a turn near its centre of curvature, or at a near-cusp, the nearest foot leaps
// along the curve and the measure says nothing of the offset. Where the projection gives up, the nearest point of
// the curve decides. Reports as BStstspn1 does (the failing points and their spans ascending).
void check_distance(int n, double dist, double *params, double *targets, const VOQbsp_curve *span_cv,
                    const double *points, const double *on_curve, int *nbad, int *bad, int *nkeep, BSboolean *ok,
                    int *rc);

// The offset of a line leg in the plane of normal (0, 0, +-1), made directly: its two poles moved by dist along the
// leg's unit normal, as the general offset (BSxycvoff) moves them, number for number. False, with nothing made and rc
// untouched, where the leg is no plain line (order 2, two poles, polynomial, clamped, both ends at one height and
// apart) or the distance is no plain one: the general offset takes it then.
bool line_offset(const VOQbsp_curve *cv, double dist, const double normal[3], int side, VOQbsp_curve **out, int *rc);
// Its two poles alone (3 each), where line_offset would make it; false where it would not.
bool line_offset_poles(const VOQbsp_curve *cv, double dist, const double normal[3], int side, double poles[6]);

// A new polyline record of the given number of poles (order 2, clamped, knots 0 .. poles - 1, flat), its poles left
// for the caller; NULL with rc set on failure.
VOQbsp_curve *new_polyline(int poles, int *rc);

// A hint that p is read soon; nothing where the compiler has no such hint.
inline void prefetch(const void *p) {
#if defined(__GNUC__) || defined(__clang__)
  __builtin_prefetch(p);
#else
  (void)p;
#endif
}

// The events of a chain's legs, at most one a leg, the earliest first and, at one time, the first leg: a leg's event
// is set anew where its neighbours change and dropped where it has none or the leg goes, in place, so that the queue
// holds no stale entries to pass over. The order is total, so that which event comes first never depends on how the
// queue is laid out: it is a four-way heap whose four children of a node share one cache line, so that a long
// chain's events (beyond the first level cache from a few thousand legs on) cost one line a level, and half the
// levels of a binary heap.
class LegEvents {
 public:
  explicit LegEvents(int legs);
  bool empty() const { return size_ == 0; }
  // The earliest event: its leg, time and whether it is a pair's.
  int leg() const { return heap_[0].k; }
  double time() const { return heap_[0].f; }
  bool pair() const { return heap_[0].pair; }
  void set(int k, double f, bool pair);
  void drop(int k);

 private:
  struct Entry {
    double f;
    int k;
    bool pair;
  };
  static_assert(sizeof(Entry) == 16, "four entries a cache line");
  // Without a branch: which of two events comes first is as good as a coin's throw to the branch predictor, and a
  // heap asks it at every level.
  static bool before(const Entry &a, const Entry &b) { return (a.f < b.f) | ((a.f == b.f) & (a.k < b.k)); }
  void place(std::size_t i, const Entry &e);
  void up(std::size_t i, const Entry &e);
  void down(std::size_t i, const Entry &e);
  // Room for one entry a leg (a leg has one event at most) and the few that line the children up; heap_ points into
  // it where entry 1, the first child, starts a cache line.
  std::unique_ptr<Entry[]> room_;
  Entry *heap_ = nullptr;
  std::size_t size_ = 0;
  std::vector<int> slot_;  // by leg: its entry's place in heap_, -1 where it has none
};

// The end points of a chain from first to last (an open one's: none for a closed one) with their distances, and
// whether the segment a b comes nearer to one of them than its distance less dist_tol.
struct ChainEnds {
  bool open = false;
  double at[2][3] = {}, reach[2] = {};
  ChainEnds(const VOQbsp_curve *first, const VOQbsp_curve *last, double d_first, double d_last, bool closed);
  bool near(const double a[2], const double b[2]) const;
};

// A curve record released on every way out.
struct OwnedCurve {
  VOQbsp_curve *cv = nullptr;
  OwnedCurve() = default;
  OwnedCurve(const OwnedCurve &) = delete;
  OwnedCurve &operator=(const OwnedCurve &) = delete;
  // Releases the record; its code, when nonzero.
  int release() {
    int code = 0;
    if (cv) BSfreevoqcv(cv, &code);
    cv = nullptr;
    return code;
  }
  ~OwnedCurve() { release(); }
};

// The results of a curve/curve intersection called with no room of the caller's (every kind comes back in
// arrays of its own), released on every way out.
struct Crossings {
  double *pts = nullptr, *par1 = nullptr, *par2 = nullptr, *over_pts = nullptr, *over1 = nullptr,
         *over2 = nullptr;
  int n_int = 0, n_over = 0;
  Crossings() = default;
  Crossings(const Crossings &) = delete;
  Crossings &operator=(const Crossings &) = delete;
  ~Crossings() {
    for (double *p : {pts, par1, par2, over_pts, over1, over2}) BSdbgfree(p);
  }
  // Every crossing and overlap of a and b, merged by distance.
  void find(VOQbsp_curve *a, VOQbsp_curve *b, int *rc) {
    BSboolean int_alloc = BSFALSE, over_alloc = BSFALSE;
    BScvcvint(a, b, BSTRUE, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &n_int, &n_over, &int_alloc,
              &over_alloc, &pts, &par1, &par2, &over_pts, &over1, &over2, rc);
  }
};

// A new record equal to cv, with room for extra_poles more poles and knots and (boundaries) cv's boundaries;
// NULL with rc set on failure.
// The parts, clamped, in order, each starting on the one before's last pole, raised to the highest order among them
// and joined into one new record, each keeping its own parameter length: the pairwise joins' shifts and weight
// factors, level by level, are applied where each part lies in that record, so that a pole is written once rather
// than once for every part after it. The parts are released. Where the whole's ends
// meet and its last part is not degenerate, it is closed, as a join of two closes it. nullptr on an error.
VOQbsp_curve *join_pairwise(std::vector<VOQbsp_curve *> *parts, int *rc);
VOQbsp_curve *copy_of(const VOQbsp_curve *cv, int extra_poles, bool boundaries, int *rc);

// Whether cv is a circular arc (1) or a whole circle (2), with its centre and radius; 0 when it is neither or
// on failure (rc set).
std::uint16_t circular_arc(const VOQbsp_curve *cv, double centre[3], double *radius, int *rc);

// The part of cv between u and v into work; a point curve at p (cv's order and rational flag) when the two are
// one parameter: within tol, or closer than the extraction can cut, which leaves less than dist_tol of curve.
bool piece_or_point(const VOQbsp_curve *cv, double u, double v, double tol, const double p[3], VOQbsp_curve *work,
                    int *rc);

// first then second (clamped, one order) into out, second moved on to begin at first's end parameter and the jump
// between them kept by a joint knot of full multiplicity. out has room for both curves' poles.
void join_across_jump(const VOQbsp_curve *first, const VOQbsp_curve *second, VOQbsp_curve *out);

// The knot tolerance of cv (BScvkttol2).
void knot_tolerance(const VOQbsp_curve *cv, double *tol, int *rc);

// BScvoffsetd's offset of an open polyline (order 2, clamped, level, every leg a span of its own) to the side
// of the side point, with sharp corners, on a road of its own with the general path's answer. False (nothing
// written) for any curve it leaves to the general path; true with *rc, and on success the offset, no loop
// pieces and the side flag, otherwise.
bool straight_offset(const VOQbsp_curve *curve, double dist, const double side[3], int corner_mode,
                     std::int16_t loop_mode, BSboolean *side_flag, VOQbsp_curve **result, int *count, int *rc);

// The last step of an open curve's offset after loop removal: the ends of *out, the offset of working by dist
// (positive), cut back out of the loops they leave open, where no crossing closes a loop for the removal to find,
// and the rest put back onto *out's range. False with rc set on failure.
bool cut_open_ends(const VOQbsp_curve *working, OwnedCurve *out, double dist, int *rc);

// BSpreploop and BSofrmlp3, with spikes false passing over the overlaps that run back over the way out from where
// it turns, as loop removal at no distance must: there the curve is its own offset, and a spike of it is kept to
// its tip, as the offsets of the spike's two sides tend to it.
void prepare_loops(int *rc, const VOQbsp_curve *cv, int *n_int, double *first, double *second, int *n_over,
                   double *ofs, double *ofe, double *oss, double *ose, int *n_outer, double **outer, int *n_inner,
                   std::int32_t **kinds, double **inner, bool spikes);
void remove_loops(VOQbsp_curve *cv, std::int16_t loop_mode, bool spikes, int *n_loops, VOQbsp_curve ***loops,
                  VOQbsp_curve **out, int *rc);

// BSsetspn on a curve and arguments that the caller has checked: the curve is not checked again for every span.
void set_span(int s, const VOQbsp_curve *cv, double dist, const double normal[3], int side, VOQbsp_curve *out,
              int *rc);
// set_span for every span of cv in turn, each pole set once rather than once for each span that uses it.
void set_polygon(const VOQbsp_curve *cv, double dist, const double normal[3], int side, VOQbsp_curve *out, int *rc);

// The ends of cv's parameter range.
inline double start_of(const VOQbsp_curve *cv) { return cv->knots[cv->order - 1]; }
inline double end_of(const VOQbsp_curve *cv) { return cv->knots[cv->num_poles]; }

// The point and first derivative of cv at its end (at_end) or start, flattened onto z = 0: the composite joins meet
// their pieces in the plane of the chain.
inline bool flat_end(const VOQbsp_curve *cv, bool at_end, double P[3], double T[3], int *rc) {
  double v[6];
  BScveval_n(cv, at_end ? end_of(cv) : start_of(cv), 1, v, rc);
  if (*rc != 0) return false;
  for (int c = 0; c < 3; ++c) P[c] = v[c], T[c] = v[3 + c];
  P[2] = T[2] = 0.0;
  return true;
}

// Whether the chain runs back on itself where a ends and b starts: their end tangents point against each other. A
// join that runs on takes such a corner as one that runs straight on, but the offsets part there round the spike's
// tip by twice the distance and do not trim.
inline bool runs_back(const VOQbsp_curve *a, const VOQbsp_curve *b) {
  double P[3], T1[3], S[3], T2[3];
  int ignored = 0;
  return flat_end(a, true, P, T1, &ignored) && flat_end(b, false, S, T2, &ignored) && T1[0] * T2[0] + T1[1] * T2[1] < 0;
}

// How far the direction from p to q is left open, in radians: by the distance tolerance, within which each end
// stands for any point about it (0 where they coincide). Not by the roundings of their coordinates: far from the
// origin the two ends of a short leg lie within a factor of two of each other, where their difference is exact, so
// that the direction read there is the one read of the same leg at the origin.
inline double direction_slack(const double p[2], const double q[2]) {
  const double len = std::hypot(q[0] - p[0], q[1] - p[1]);
  return len > 0 ? BStoltab[bstol::dist_tol] / len : 0.0;
}

// A rational curve clamped at both ends brought to end weights of 1 by a change of parameter on its range (its
// knots move, its points stay) and a common factor; anything else is left as it is.
void even_end_weights(VOQbsp_curve *cv);
// The composite offset's pieces (two at least, each on [0, 1], each one's end on the next one's start) merged into
// one new curve on [0, 1], piece i over [i / m, (i + 1) / m], for the search of its loops; each rational piece is
// first brought to end weights of 1 in place by even_end_weights, so that the merged weights stay those of the
// pieces however long the chain. A copy for a single piece; NULL with rc set on failure.
VOQbsp_curve *merge_chain(const std::vector<VOQbsp_curve *> &pieces, int *rc);

// Cartesian pole i of cv.
inline void pole_point(const VOQbsp_curve *cv, int i, double out[3]) {
  const double w = cv->rational ? cv->weights[i] : 1.0;
  for (int c = 0; c < 3; ++c) out[c] = cv->poles[3 * i + c] / w;
}

// The point about which a curve far from the origin is offset, so that the offset does not depend on where the
// curve lies: the middle of the box of its Cartesian poles, snapped to a grid whose step is the power of two at
// least 64 times the box's size. Worked on about the origin, a rational curve's weighted poles carry its distance
// from the origin times its largest weight, and its derivatives (the offset's directions) lose as many digits as
// that exceeds its size times its weight where it is evaluated: a millionfold spread of weights at 1e7 leaves
// millimetres. About the snapped point the coordinates are of the curve's size, and a curve within half a step of
// the origin (a curve lying about it) stays where it is, its answers unchanged. The origin for a point curve.
void local_origin(const VOQbsp_curve *cv, double o[3]);

// Pole i of cv moved onto the Cartesian point p (weighted again when rational).
inline void set_pole(VOQbsp_curve *cv, int i, const double p[3]) {
  const double w = cv->rational ? cv->weights[i] : 1.0;
  for (int c = 0; c < 3; ++c) cv->poles[3 * i + c] = p[c] * w;
}

// The joint of cv1 (at *u1) and cv2 (at *u2) levelled after a trim, as BSjntmtchz2 describes it; nothing is
// reported, callers decide.
void level_joint(std::uint16_t which, VOQbsp_curve *cv1, VOQbsp_curve *cv2, const double *u1, const double *u2,
                 int *rc);

// The crossings of the segment p -> q with cv: their count in *n, and the first three of them (points, and
// parameters on cv; a crossing at an end of cv carries the end parameter itself). The start tests of closed
// offsets decide on these. False with rc set on failure.
bool segment_crossings(const double p[3], const double q[3], VOQbsp_curve *cv, int *n, double pts[9],
                       double on_cv[3], int *rc);

// Where the tangent line at a's end meets the one at b's start; rc -1 when they do not meet.
bool tangent_corner(const VOQbsp_curve *a, const VOQbsp_curve *b, double X[3], int *rc);

// ---------------------------------------------------------------------------------------------------------------
// Chains of ordinary components whose legs give way (bspline/offset/composite_clearance.cpp, its stages in
// bspline/offset/clearance_*.cpp).

// The join kind at the corner where a ends and b starts, as BSzigzag gives it from their end tangents in the plane
// (1 straight on, 2 towards the offset side, 3 away from it), and straight on where they turn by no more than the
// roundings of the end legs' coordinates leave of their directions; where the corner is to be mitred, a turn back
// also where the distance tolerance leaves that open of a short end leg's direction. False with rc set when a
// tangent cannot be had.
bool corner_kind(const VOQbsp_curve *a, const VOQbsp_curve *b, const double normal[3], int side, int *kind, int *rc,
                 bool mitred = false);

// Whether cv is a circular arc whose offset by dist to the side runs to its centre or past it.
bool offset_past_centre(const VOQbsp_curve *cv, double dist, int side, const double normal[3], int *rc);

// A chain of n ordinary components (in the plane's frame, chain order) with their offsets by their distances
// (each above dist_tol; off[i] NULL where nothing was left of component i), the offset side, the corner option of
// the composite offset, whether the chain closes end to end, and the component numbers its pieces are tagged with.
struct SplitLegs;

struct LegChain {
  int n = 0;
  const VOQbsp_curve *const *cv = nullptr;
  VOQbsp_curve *const *off = nullptr;
  const int *num = nullptr;
  const double *dist = nullptr;
  int side = 1;
  const double *normal = nullptr;
  std::int16_t option = 0;
  bool closed = false;
  // The chain turns back past 120 degrees at a curved corner: cleared all the same, though no leg gives way.
  bool tucked = false;
  // A polyline component (order 2, three poles or more) whose off is NULL was not offset whole: its legs are.
  bool legs_unmade = false;
  // When not NULL: the join kind found at each corner between two components' offsets, (before, after, kind).
  std::vector<std::array<int, 3>> *kinds = nullptr;
  // When not NULL: a polyline's legs and their offsets as the first split of a call made them, kept for the next
  // (the clearing tried first, the judge, then the clearing again), so that each leg is offset once a call.
  std::shared_ptr<SplitLegs> split_legs;
};

// An empty keeping for LegChain::split_legs.
std::shared_ptr<SplitLegs> new_split_legs();

// The offset of the chain where a leg gives way; false, with nothing made, where none does. The legs are the
// components, a polyline's legs each on its own. A leg gives way when at a corner that turns towards the offset
// side the offsets about it do not cross, or its offset is cut at its two ends in reverse order, or it left no
// offset, or it is an arc offset past its centre: corner by corner, the chain would be bridged past it. Then each
// leg's offset, and what the corner joins put where the chain turns away from the offset side (BScmpextoff with the
// option; a polyline's own corners as its offset makes them), is kept only where it keeps clear of every leg by
// that leg's distance (a piece is not measured against its own leg but where that leg bends tighter than the
// distance and the piece folds back, nor a stretch against a neighbour whose nearest point is the corner they
// share), and the kept stretches are followed in order from one to the next where they meet: new records in out
// (at most room of them) with their component numbers or join codes and distances, one piece for what follows on
// along one component. A stretch that meets nothing after it ends a run, and the next
// run follows. True with rc -12 when nothing is kept, -2 for more than room pieces (47 where they do not follow
// each other anyway), else a callee's code; what was handed out stays in out[0 .. *m - 1].
bool clear_offset(const LegChain &c, int room, int *m, VOQbsp_curve **out, int *tags, double *odist, int *rc);

// Whether the pieces the corner joins made of the chain (m of them, tagged with component numbers or join codes)
// keep its distance: no sampled point comes nearer to a leg than that leg's distance (less dist_tol) unless it lies
// at the distance from a leg, or from the line of a leg of its own piece past its end, and is nearer only to legs two
// or more places from that one, where the chain's far parts interfere. The joins see a corner's two legs only: an
// arc that turns back towards its neighbour's offset, or a corner's mitre, reaches where they do not look. With
// judge, only the pieces it marks are judged, and each point by point: a join's piece that the loops' cuts left
// between pieces of other legs than its corner's takes those legs for its own, but does not lie about their corner,
// and nothing of it is passed over beside them. strict: the plain rule alone, no point nearer to any leg than its
// distance less offset_tol, the far legs too: what the loops' cuts left must keep it, as nothing after them cuts.
// *kept_inside (where given): whether the pieces were found to keep the distance only through the far legs' rule,
// some point lying nearer to a far leg than its distance. False with rc set on failure.
bool keeps_distance(const LegChain &c, int m, VOQbsp_curve *const *pieces, const int *tags, int *rc,
                    const char *judge = nullptr, bool strict = false, bool *kept_inside = nullptr);

// The straight corners' join of c1's end to c2's start (BSlineconcvs's mode how, points as bsextend::connect_ends
// takes them), each straight end span read on a unit range, so that a polyline's end reaches as far as its leg
// given apart does; c1 and c2 keep their own ranges, and so do the pieces made from them.
void connect_straight(VOQbsp_curve *c1, VOQbsp_curve *c2, int how, VOQbsp_curve **first, VOQbsp_curve **second,
                      VOQbsp_curve **third, bool points[2], int *rc);

// BSxycvoff, with straight (and corner 0) joining each outer corner between two straight pieces as the composite
// offset's straight corners join two legs (connect_straight) rather than by the mitre.
void whole_offset(const VOQbsp_curve *curve, double dist, std::int16_t corner, bool straight, const double normal[3],
                  int side, VOQbsp_curve **out, int *rc);

// BScmpcvoff1, its components' records already checked (checked) by a caller that made them. *kept_inside (where
// given): the joins' pieces were judged and kept though some point of them lies nearer to a far leg than its
// distance (keeps_distance), which only the loops' cuts may take out.
void offset_chain(int num_comps, const VOQbsp_curve *const *comps, const int *comp_types, const int *comp_order,
                  int side, const double normal[3], const double *dists, std::int16_t option, std::int16_t closed,
                  bool checked, int *num_out, VOQbsp_curve **out, int *tags, int *rc, bool *kept_inside = nullptr);

// After the loops were cut out of a chain's joined offset (BScmpcvoffl): the chain as BScmpcvoff1 takes it (n
// components in the plane's frame, comp_order their numbers, dists by number), every component ordinary, and the m
// pieces left (in that frame, tagged with component numbers or join codes), judge marking the joins' pieces that the
// cuts left between pieces of other legs than their corner's; astray_ends: the open chain's offset starts or ends
// nearer to the chain than the distance, and is cleared whatever the judge says; strict: the judge takes the plain
// rule alone. False, with nothing made, where those keep the distance (keeps_distance) or the chain is not one that
// is cleared (a distance at or below dist_tol, or a gap at a closed chain's seam); else true, with the chain offset
// whole and cleared as BScmpcvoff1 hands it: *num_out pieces in out (2 n + 1 empty slots) with their tags in
// out_tags, and rc as there.
bool clear_astray(int n, const VOQbsp_curve *const *comps, const int *comp_order, int side, const double normal[3],
                  const double *dists, std::int16_t option, std::int16_t closed, int m, VOQbsp_curve *const *pieces,
                  const int *tags, const char *judge, bool astray_ends, bool strict, int *num_out, VOQbsp_curve **out,
                  int *out_tags, int *rc);

}  // namespace bsoffset
