// The nearest points of a curve record to one point or several: the poles laid out component by component for the
// minimisers, the on-curve judgement and the tidying of parameters at the ends of the range.
#include <algorithm>
#include <cfloat>
#include <cmath>

#include "bspline/core/exit.h"
#include "bspline/distance.h"
#include "bspline/intersect.h"
#include "bspline/intersect/span_end_foot.h"
#include "bspline/knots.h"
#include "bspline/core/no_memory.h"

namespace {

// Checks shared by both bodies: rc 0 when the call can go ahead.
int refuse(int npts, const double *points, const VOQbsp_curve *cv, void *out1, void *out2, void *out3, void *flag) {
  if (!points || !out1 || !out2 || !out3 || !flag) return BSRC_NULL_CURVE;
  if (const int bad = BScvcheck(cv)) return bad;
  if (npts < 1) return BSRC_OUT_OF_RANGE;
  if (cv->order < 2 || !BSallfinite(3 * npts, points)) return BSRC_OUT_OF_RANGE;
  return 0;
}

// All x, all y, all z (weighted, as stored), then the weights.
template <std::size_t Local>
double *pole_block(BSscratch<Local> &room, const VOQbsp_curve *cv) {
  const int n = cv->num_poles;
  double *b = room.take(static_cast<std::size_t>(n) * (3 + (cv->rational ? 1 : 0)));
  if (!b) return nullptr;
  for (int i = 0; i < n; ++i) {
    for (int c = 0; c < 3; ++c) b[c * n + i] = cv->poles[3 * i + c];
    if (cv->rational) b[3 * n + i] = cv->weights[i];
  }
  return b;
}

void judge_on_curve(int npts, const double *dist, BSboolean *on_curve) {
  const double limit = 2 * BStoltab[bstol::chrdht_tol];
  for (int i = 0; i < npts; ++i)
    if (dist[i] > limit) *on_curve = BSFALSE;
}

double knot_tolerance(const VOQbsp_curve *cv, int *rc) {
  double ktol = 0;
  BScvkttol2(cv->order, cv->knots, cv->num_poles, cv->poles, cv->rational ? cv->weights : nullptr, &ktol, rc);
  return ktol;
}

void tidy(const VOQbsp_curve *cv, double ktol, int npts, double *pars, int *rc) {
  BSchkuvpars(0, cv->knots[cv->order - 1], cv->knots[cv->num_poles], 0, 0, cv->phy_closed ? BSTRUE : BSFALSE, 0,
              ktol, npts, pars, rc);
}

// The nearest point of cv to one point by windows of kWindowSpans spans each, for a curve whose spans together
// are more than the span search takes in one block: each window is a run of the curve's poles and knots, searched
// with the bound the windows before it left. rc as the span search's: BSRC_NOT_BEATEN where no window beat the
// bound.
constexpr int kWindowSpans = 1 << 15;
void nearest_by_windows(const VOQbsp_curve *cv, const double point[3], double *bound, double *dist, double *par,
                        double *base, int *rc) {
  const int deg = cv->order - 1, n = cv->num_poles, nc = 3 + (cv->rational ? 1 : 0);
  const int most = std::min(n, kWindowSpans + deg);
  BSscratch<0> room;
  double *block = room.take(static_cast<std::size_t>(most) * nc);
  if (!block) {
    *rc = BSRC_NO_SCRATCH;
    return;
  }
  bool beaten = false;
  *rc = 0;
  for (int s = 0; s + deg < n && *rc == 0; s += kWindowSpans) {
    const int m = std::min(kWindowSpans + deg, n - s);
    const double *t = cv->knots + s;
    if (!(t[deg] < t[m])) continue;
    for (int i = 0; i < m; ++i) {
      for (int c = 0; c < 3; ++c) block[c * m + i] = cv->poles[3 * (s + i) + c];
      if (cv->rational) block[3 * m + i] = cv->weights[s + i];
    }
    int lrc = 0;
    BSmdptbscv(deg, m, 3, cv->rational ? BSTRUE : BSFALSE, block, t, 1, point, BStoltab[bstol::dist_tol], bound,
               dist, bound, dist, par, base, &lrc);
    if (lrc == 0) beaten = true;
    else if (lrc != BSRC_NOT_BEATEN) *rc = lrc;
  }
  if (*rc == 0 && !beaten) *rc = BSRC_NOT_BEATEN;
}

}  // namespace

void BSmdstptscv1(int npts, const double *points, const VOQbsp_curve *cv, double *pars, double *base, double *dist,
                  BSboolean *on_curve, int *rc) try {
  *rc = refuse(npts, points, cv, pars, base, dist, on_curve);
  if (*rc == 0 && npts == 1 && bsendfoot::local_foot(*cv, points, BStoltab[bstol::dist_tol], pars, base, dist)) {
    // One span with a single nearest point: settled without the search (one point needs no tidying).
    *on_curve = BSTRUE;
    judge_on_curve(1, dist, on_curve);
  } else if (*rc == 0) {
    *on_curve = BSTRUE;
    BSscratch<300> room;
    BSscratch<100> work_room;
    double *block = pole_block(room, cv), *work = work_room.take(static_cast<std::size_t>(npts));
    if (!block || !work) {
      *rc = BSRC_NO_SCRATCH;
    } else {
      for (int i = 0; i < npts; ++i) dist[i] = work[i] = DBL_MAX;
      BSmdptbscv(cv->order - 1, cv->num_poles, 3, cv->rational ? BSTRUE : BSFALSE, block, cv->knots, npts, points,
                 BStoltab[bstol::dist_tol], work, dist, work, dist, pars, base, rc);
      // More spans than the search takes in one block (a polyline of some hundred thousand points): by windows.
      if (*rc == BSRC_ALLOC_CURVE && npts == 1 && cv->num_poles - cv->order + 1 > kWindowSpans) {
        dist[0] = work[0] = DBL_MAX;
        nearest_by_windows(cv, points, work, dist, pars, base, rc);
      }
      if (*rc == 0) judge_on_curve(npts, dist, on_curve);
      const double ktol = *rc == 0 ? knot_tolerance(cv, rc) : 0;
      if (*rc == 0) tidy(cv, ktol, npts, pars, rc);
    }
  }
  BSexit(rc, "BSmdstptscv", "bsmdstptscv");
} BS_NO_MEMORY(rc, "BSmdstptscv1", "bsmdstptscv1")

void BSmdstptscvn(int npts, const double *points, const VOQbsp_curve *cv, double *pars, double *base, double *dist,
                  BSboolean *on_curve, int *rc) try {
  *rc = refuse(npts, points, cv, pars, base, dist, on_curve);
  if (*rc == 0) {
    *on_curve = BSTRUE;
    BSscratch<100> room;
    double *block = pole_block(room, cv);
    const int degree = cv->order - 1, n = cv->num_poles;
    const BSboolean rational = cv->rational ? BSTRUE : BSFALSE;
    if (!block) {
      *rc = BSRC_NO_SCRATCH;
    } else {
      BSmdptsbscv(degree, n, 3, rational, block, cv->knots, npts, points, BStoltab[bstol::dist_tol], dist, base, pars,
                  rc);
      if (*rc == 50) {
        // Spans above order 16 are beyond the span search: the global search takes every point.
        BSscratch<100> work_room;
        double *work = work_room.take(static_cast<std::size_t>(npts));
        *rc = work ? 0 : BSRC_NO_SCRATCH;
        for (int i = 0; work && i < npts; ++i) dist[i] = work[i] = DBL_MAX;
        if (work)
          BSmdptbscv(degree, n, 3, rational, block, cv->knots, npts, points, BStoltab[bstol::dist_tol], work, dist,
                     work, dist, pars, base, rc);
      }
      if (*rc == 0) judge_on_curve(npts, dist, on_curve);
      const double ktol = *rc == 0 ? knot_tolerance(cv, rc) : 0;
      if (*rc == 0 && cv->phy_closed) {
        const double start = cv->knots[degree], end = cv->knots[n];
        for (int i = 0; i < npts; ++i)
          if (std::fabs(end - pars[i]) < ktol) pars[i] = start;
      }
      if (*rc == 0) tidy(cv, ktol, npts, pars, rc);
    }
  }
  BSexit(rc, "BSmdstptscv", "bsmdstptscv");
} BS_NO_MEMORY(rc, "BSmdstptscvn", "bsmdstptscvn")

void BSmdstptscv(int npts, const double *points, const VOQbsp_curve *cv, double *pars, double *base, double *dist,
                 BSboolean *on_curve, int *rc) try {
  *rc = 0;
  if (npts < 1) {
    *rc = BSRC_OUT_OF_RANGE;
    BSexit(rc, "BSmdstptscv", "bsmdstptscv");
  } else if (npts < 2) {
    BSmdstptscv1(npts, points, cv, pars, base, dist, on_curve, rc);
  } else {
    BSmdstptscvn(npts, points, cv, pars, base, dist, on_curve, rc);
  }
} BS_NO_MEMORY(rc, "BSmdstptscv", "bsmdstptscv")

void BSmdstptcv(const VOQbsp_curve *cv, const double point[3], double *par, double base[3], double *dist, int *rc) try {
  BSboolean on_curve = BSFALSE;
  BSmdstptscv(1, point, cv, par, base, dist, &on_curve, rc);
  BSexit(rc, "BSmdstptcv", "bsmdstptcv");
} BS_NO_MEMORY(rc, "BSmdstptcv", "bsmdstptcv")
