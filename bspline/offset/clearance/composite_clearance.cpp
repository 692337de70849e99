// Offsets of a chain of ordinary components in which a leg gives way: the offset of a leg shorter than its
// neighbours leave room for is swallowed by theirs, and joined corner by corner the pieces about it would be
// bridged past it, nearer to the chain than the distance. Here the offset is made whole and then cleared: every
// leg's offset, and every corner curve, mitre or connecting line the corner joins make where the chain turns away
// from the offset side, is kept only where it stays clear of every leg by that leg's distance; what is kept is
// followed from one kept stretch to the next where they meet. The legs are the components, a polyline's legs
// each on its own. An offset that passes round an open chain's end within the distance of it follows the end's
// cap there; of an open chain's offset, what runs from its start or to its end is kept, and of what else keeps clear
// apart from it only the edges of rooms and pockets the chain walls in, not a back leg's offset that faces the far
// side of the run it folds back over.
// Laid out by stage (clearance_internal.h): setup, cuts, links and assembly, each in a file of its own, with the
// plane geometry apart; here the records they share and the driver.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "bspline/conics.h"
#include "bspline/core/exit.h"
#include "bspline/core/test_support.h"
#include "bspline/intersect.h"
#include "bspline/knots.h"
#include "bspline/measure.h"
#include "bspline/knots/knots_internal.h"
#include "bspline/offset.h"
#include "bspline/offset/clearance/clearance_internal.h"
#include "bspline/offset/offset_internal.h"

namespace bsoffset {

namespace clearance {

void release(VOQbsp_curve *&cv) {
  if (!cv) return;
  int ignored = 0;
  BSfreevoqcv(cv, &ignored);
  cv = nullptr;
}

// A copy of cv at z = 0.
VOQbsp_curve *flat_copy(const VOQbsp_curve *cv, int *rc) {
  VOQbsp_curve *c = copy_of(cv, 0, false, rc);
  if (c)
    for (int i = 0; i < c->num_poles; ++i) c->poles[3 * i + 2] = 0.0;
  return c;
}

// Whether every pole of cv lies within the distance tolerance of its first (flat): a piece that a corner join left one
// point (swallowed whole by its neighbour on a tiny chain) is only where the others meet, and keeps nothing.
bool on_one_point(const VOQbsp_curve *cv) {
  const double tol = BStoltab[bstol::dist_tol];
  double p0[3], p[3];
  pole_point(cv, 0, p0);
  for (int i = 1; i < cv->num_poles; ++i) {
    pole_point(cv, i, p);
    // The gap is at least either difference, so a pole that far off along one axis is off without it.
    if (std::fabs(p[0] - p0[0]) > tol || std::fabs(p[1] - p0[1]) > tol || !(flat_gap(p, p0) <= tol)) return false;
  }
  return true;
}

// The part of cv between u and v (u < v) as a new record; a copy when that is all of it. A part shorter than its
// parameters' tolerances is one point and has no curve: nullptr with rc 0 and *point set.
VOQbsp_curve *part_curve(const VOQbsp_curve *cv, double u, double v, bool *point, int *rc) {
  *point = false;
  if (u <= start_of(cv) && v >= end_of(cv)) return copy_of(cv, 0, false, rc);
  OwnedCurve out;
  BSallocvoqcv(cv->order, cv->num_poles + 2 * cv->order, cv->rational, 0, &out.cv, rc);
  if (*rc != 0) return nullptr;
  const BSboolean no = BSFALSE;
  if (!bsknots::active_split(rc, cv, &u, &v, out.cv, &no, false, point) && *rc == 0 && !*point)
    *rc = BSRC_OUT_OF_RANGE;
  if (*rc != 0 || *point) return nullptr;
  return std::exchange(out.cv, nullptr);
}

// The 2-pole line from p to q at their own heights, as a new record.
VOQbsp_curve *segment(const double p[3], const double q[3], int *rc) {
  VOQbsp_curve *c = nullptr;
  BSallocvoqcv(2, 2, BSFALSE, 0, &c, rc);
  if (*rc != 0) return nullptr;
  c->order = 2, c->num_poles = 2, c->num_knots = 4, c->rational = BSFALSE, c->periodic = 0, c->non_uniform = 0;
  c->planar = BSTRUE, c->phy_closed = BSFALSE, c->num_boundaries = 0;
  const double knots[4] = {0, 0, 1, 1};
  for (int k = 0; k < 4; ++k) c->knots[k] = knots[k];
  for (int k = 0; k < 3; ++k) c->poles[k] = p[k], c->poles[3 + k] = q[k];
  return c;
}

// The box of a curve's poles in the plane.
void pole_box(const VOQbsp_curve *cv, double lo[2], double hi[2]) {
  lo[0] = lo[1] = INFINITY, hi[0] = hi[1] = -INFINITY;
  double p[3];
  for (int i = 0; i < cv->num_poles; ++i) {
    pole_point(cv, i, p);
    for (int e = 0; e < 2; ++e) lo[e] = std::min(lo[e], p[e]), hi[e] = std::max(hi[e], p[e]);
  }
}

}  // namespace clearance

using namespace clearance;

namespace {

// How far the distance tolerance leaves the direction of cv's end leg (its end pole and the nearest pole apart from
// it) open.
double end_slack(const VOQbsp_curve *cv, bool at_end) {
  const int n = cv->num_poles, last = at_end ? n - 1 : 0, step = at_end ? -1 : 1;
  double e[3], q[3];
  pole_point(cv, last, e);
  for (int i = last + step; i >= 0 && i < n; i += step) {
    pole_point(cv, i, q);
    if (const double turn = direction_slack(e, q); turn > 0) return turn;
  }
  return 0;
}

// The kind BSzigzag gives the corner Q1, P, Q3, its arithmetic operation for operation, without the checks and
// calls that every corner of a long chain would pay for; false where a value is not finite, which BSzigzag itself
// then reports.
bool zigzag_kind(const double Q1[3], const double P[3], const double Q3[3], const double normal[3], int side,
                 int *kind) {
  for (const double *v : {Q1, P, Q3, normal})
    if (!std::isfinite(v[0]) || !std::isfinite(v[1]) || !std::isfinite(v[2])) return false;
  const auto dist = [](const double *u, const double *v) {
    const double dx = v[0] - u[0], dy = v[1] - u[1], dz = v[2] - u[2];
    return std::sqrt(dx * dx + dy * dy + dz * dz);
  };
  if (dist(Q1, Q3) < BStoltab[bstol::dist_tol]) {
    *kind = 3;
    return true;
  }
  double a[3], b[3];
  for (int i = 0; i < 3; ++i) a[i] = P[i] - Q1[i], b[i] = Q3[i] - P[i];
  const double la = dist(P, Q1), lb = dist(Q3, P);
  if (la == 0 || lb == 0) {
    *kind = 1;
    return true;
  }
  double c = 0;
  for (int i = 0; i < 3; ++i) c += (b[i] / lb) * (a[i] / la);
  if (1 - std::fabs(c) < BStoltab[3]) {
    *kind = 1;
    return true;
  }
  const double n[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
  const double s = (normal[0] * n[0] + normal[1] * n[1] + normal[2] * n[2]) * static_cast<double>(side);
  *kind = s > 0 ? 3 : 2;
  return true;
}

}  // namespace

bool corner_kind(const VOQbsp_curve *a, const VOQbsp_curve *b, const double normal[3], int side, int *kind, int *rc,
                 bool mitred) {
  double P[3], T1[3], S[3], T2[3];
  if (!flat_end(a, true, P, T1, rc) || !flat_end(b, false, S, T2, rc)) return false;
  // BSnorvec's arithmetic where the tangents have a length; the routines themselves where a check or a handler
  // has something to say.
  const bool direct = !bstest::slow_roads() && !bstest::switches.hook;
  for (double *T : {T1, T2}) {
    const double sq = T[0] * T[0] + T[1] * T[1] + T[2] * T[2];
    if (direct && sq > 1.0020841800044864e-292) {
      const double len = std::sqrt(sq);
      T[0] /= len, T[1] /= len, T[2] /= len;
    } else if (!BSnorvec(rc, T)) {
      return false;
    }
  }
  double Q1[3], Q3[3];
  for (int c = 0; c < 3; ++c) Q1[c] = P[c] - T1[c], Q3[c] = P[c] + T2[c];
  int s = side;
  if (!(direct && zigzag_kind(Q1, P, Q3, normal, side, kind)) && !BSzigzag(rc, Q1, P, Q3, normal, &s, kind))
    return false;
  // A mitred turn back is told from a reversal only as well as the distance tolerance leaves a short leg's
  // direction: its mitre reaches out twice the distance over the sine between the legs, and where that sine lies
  // within what the tolerance leaves open, so does the mitre's reach, out to any length along the chain and past it.
  // Other corners are what BSzigzag tells within the angle tolerance, wherever the chain lies: the legs' directions
  // are read from differences of their poles, exact far from the origin as near it, and a turn read as none there
  // alone (by the roundings of the coordinates) would part the chain's answer there from its answer at the origin.
  // A chain that folds back onto itself stays as BSzigzag tells it.
  if (*kind == 3 && mitred && !(std::hypot(T1[0] + T2[0], T1[1] + T2[1]) < BStoltab[bstol::dist_tol])) {
    const double c = T1[0] * T2[0] + T1[1] * T2[1] + T1[2] * T2[2];
    const double slack = end_slack(a, true) + end_slack(b, false);
    if (c < 0 && 1 - std::fabs(c) < slack * slack) *kind = 1;
  }
  return true;
}

bool offset_past_centre(const VOQbsp_curve *cv, double dist, int side, const double normal[3], int *rc) {
  if (!cv->rational || cv->order < 3) return false;
  // No radius is shorter than half the chord.
  double a[3], b[3];
  BScveval_n(cv, start_of(cv), 0, a, rc);
  if (*rc == 0) BScveval_n(cv, end_of(cv), 0, b, rc);
  if (*rc != 0 || 2 * dist < flat_gap(a, b) * (1 - 1e-9)) return false;
  double centre[3], radius = 0;
  if (circular_arc(cv, centre, &radius, rc) == 0 || *rc != 0) return false;
  double P[3], T[3];
  if (!flat_end(cv, false, P, T, rc)) return false;
  // The offset direction side (T x normal) against the way to the centre.
  const double n[2] = {side * (T[1] * normal[2]), side * (-T[0] * normal[2])};
  const bool inwards = n[0] * (centre[0] - P[0]) + n[1] * (centre[1] - P[1]) > 0;
  return inwards && dist >= radius - BStoltab[bstol::dist_tol];
}

bool clear_offset(const LegChain &c, int room, int *m, VOQbsp_curve **out, int *tags, double *odist, int *rc) {
  *m = 0;
  Run r(c);
  if (!r.cl.split(rc) || !find_corners(r, rc) || !find_give_way(r, rc)) return true;
  if (!r.gives_way && !c.tucked) return false;
  if (r.a == 0) {
    *rc = BSRC_NO_JOIN;
    return true;
  }
  if (!make_shapes(r, rc) || !join_corners(r, rc) || !lay_stretches(r, rc)) return true;
  if (!cap_ends(r, rc) || !keep_all(r, rc) || !mend_dips(r, rc) || !drop_far_side(r, rc) || !link_kept(r, rc) ||
      !meet_cuts(r, rc) || !chords_to_reach(r, rc) || !follow_runs(r, rc))
    return true;
  r.cl.release_bands();
  hand_out(r, room, m, out, tags, odist, rc);
  return true;
}

}  // namespace bsoffset
