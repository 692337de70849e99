// Curve records the offset steps make alike: copies, and the circle a rational curve may be.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "bspline/conics.h"
#include "bspline/core/exit.h"
#include "bspline/core/test_support.h"
#include "bspline/knots.h"
#include "bspline/knots/knots_internal.h"
#include "bspline/measure.h"
#include "bspline/offset/offset_internal.h"

namespace bsoffset {

VOQbsp_curve *copy_of(const VOQbsp_curve *cv, int extra_poles, bool boundaries, int *rc) {
  const int nb = boundaries && cv->bdrys ? cv->num_boundaries : 0;
  VOQbsp_curve *out = nullptr;
  BSallocvoqcv(cv->order, cv->num_poles + extra_poles, cv->rational, nb, &out, rc);
  if (*rc != 0) return nullptr;
  if (BScv_copy(rc, cv, out) && nb > 0) {
    out->num_boundaries = nb;
    std::memcpy(out->bdrys, cv->bdrys, sizeof(double) * 2 * static_cast<std::size_t>(nb));
  }
  if (*rc != 0) {
    int ignored = 0;
    BSfreevoqcv(out, &ignored);
    return nullptr;
  }
  return out;
}

namespace {

// A joined whole whose ends meet, its last part not degenerate, closed as a join of two closes it.
void close_ends(VOQbsp_curve *all, bool degenerate) {
  if (degenerate) return;
  double p0[3], p1[3];
  pole_point(all, 0, p0), pole_point(all, all->num_poles - 1, p1);
  if (std::sqrt((p0[0] - p1[0]) * (p0[0] - p1[0]) + (p0[1] - p1[1]) * (p0[1] - p1[1]) +
                (p0[2] - p1[2]) * (p0[2] - p1[2])) < BStoltab[bstol::dist_tol]) {
    all->phy_closed = 1;
    double mid[3];
    for (int c = 0; c < 3; ++c) mid[c] = 0.5 * (p0[c] + p1[c]);
    set_pole(all, 0, mid), set_pole(all, all->num_poles - 1, mid);
  }
}

// The parts joined two by two, level by level, each join a record of its own: the slow road.
VOQbsp_curve *join_level_by_level(std::vector<VOQbsp_curve *> *parts, int *rc) {
  std::vector<VOQbsp_curve *> &ps = *parts;
  const auto release = [](VOQbsp_curve *&cv) {
    int ignored = 0;
    if (cv) BSfreevoqcv(cv, &ignored);
    cv = nullptr;
  };
  std::int16_t k = 0;
  for (const VOQbsp_curve *p : ps) k = std::max(k, p->order);
  for (VOQbsp_curve *&p : ps)
    if (*rc == 0 && p->order < k) BSupthedeg(p, static_cast<std::int16_t>(k - 1), BSFALSE, &p, rc);
  BSboolean small = BSFALSE;
  int trc = 0;
  if (*rc == 0 && !ps.empty()) BStstcvdegn(ps.back(), &small, &trc);
  const bool degenerate = small || trc != 0;
  while (ps.size() > 1 && *rc == 0) {
    std::vector<VOQbsp_curve *> up;
    for (std::size_t q = 0; q < ps.size(); q += 2) {
      if (q + 1 == ps.size()) {
        up.push_back(ps[q]), ps[q] = nullptr;
        continue;
      }
      const VOQbsp_curve *a = ps[q], *b = ps[q + 1];
      const bool rational = a->rational || b->rational;
      VOQbsp_curve *j = nullptr;
      if (*rc == 0) BSallocvoqcv(k, a->num_poles + b->num_poles - 1, rational ? BSTRUE : BSFALSE, 0, &j, rc);
      if (*rc == 0) {
        bsknots::join_at_joint(*a, *b, false, j);
        j->order = k, j->num_poles = a->num_poles + b->num_poles - 1, j->num_knots = j->num_poles + k;
        j->rational = rational ? BSTRUE : BSFALSE;
        if (!rational) j->weights = nullptr;
        j->periodic = 0, j->non_uniform = 1, j->num_boundaries = 0, j->bdrys = nullptr, j->phy_closed = 0;
      }
      up.push_back(j);
      release(ps[q]), release(ps[q + 1]);
    }
    ps.swap(up);
  }
  if (*rc != 0 || ps.empty()) {
    for (VOQbsp_curve *&p : ps) release(p);
    ps.clear();
    return nullptr;
  }
  VOQbsp_curve *all = ps[0];
  ps.clear();
  close_ends(all, degenerate);
  return all;
}

}  // namespace

// The joins of join_level_by_level made in the one record they end in: each part written once where it ends up,
// then, level by level, each join's shift added to the knots of its second half and its weight factors applied to
// its halves' poles where they lie, the same operations on the same numbers in the same order, without a record
// for each join nor the copy of every pole at every level. A part's first weight, which the join before it
// overwrites with the last one of the part before, is kept aside for the joins that read it.
VOQbsp_curve *join_pairwise(std::vector<VOQbsp_curve *> *parts, int *rc) {
  std::vector<VOQbsp_curve *> &ps = *parts;
  if (ps.size() < 2 || bstest::slow_roads()) return join_level_by_level(parts, rc);
  const auto release_parts = [&ps] {
    for (VOQbsp_curve *&p : ps) {
      int ignored = 0;
      if (p) BSfreevoqcv(p, &ignored);
      p = nullptr;
    }
    ps.clear();
  };
  std::int16_t k = 0;
  for (const VOQbsp_curve *p : ps) k = std::max(k, p->order);
  // A segment among quadratics is raised where it is written, its middle pole half-way as the general raise writes
  // it, rather than into a record of its own: the parts of a polyline's round corners are half of them segments.
  const auto segment = [k](const VOQbsp_curve *p) {
    return k == 3 && p->order == 2 && p->num_poles == 2 && !p->rational;
  };
  for (VOQbsp_curve *&p : ps)
    if (*rc == 0 && p->order < k && !segment(p)) BSupthedeg(p, static_cast<std::int16_t>(k - 1), BSFALSE, &p, rc);
  if (*rc != 0) {
    release_parts();
    return nullptr;
  }
  // The raised form of a segment: poles and knots.
  const auto raise = [](const VOQbsp_curve *p, double poles[9], double knots[6]) {
    for (int c = 0; c < 3; ++c)
      poles[c] = p->poles[c], poles[3 + c] = 0.5 * p->poles[c] + 0.5 * p->poles[3 + c], poles[6 + c] = p->poles[3 + c];
    for (int i = 0; i < 3; ++i) knots[i] = p->knots[1], knots[3 + i] = p->knots[2];
  };
  BSboolean small = BSFALSE;
  int trc = 0;
  if (segment(ps.back())) {
    VOQbsp_curve last = *ps.back();
    double poles[9], knots[6];
    raise(ps.back(), poles, knots);
    last.order = 3, last.num_poles = 3, last.num_knots = 6, last.poles = poles, last.knots = knots;
    BStstcvdegn(&last, &small, &trc);
  } else {
    BStstcvdegn(ps.back(), &small, &trc);
  }
  const bool degenerate = small || trc != 0;
  const std::size_t m = ps.size();
  // at[i]: the place of part i's first pole in the whole, at[m] that of the last; rationals[i]: the rational parts
  // before part i.
  std::vector<long> at(m + 1, 0);
  std::vector<int> rationals(m + 1, 0);
  for (std::size_t i = 0; i < m; ++i) {
    at[i + 1] = at[i] + (segment(ps[i]) ? 3 : ps[i]->num_poles) - 1;
    rationals[i + 1] = rationals[i] + (ps[i]->rational ? 1 : 0);
  }
  const bool rational = rationals[m] > 0;
  // Held until it is handed back, so that an allocation that throws on the way does not lose it.
  OwnedCurve whole;
  if (at[m] + 1 > 0x3FFFFFFF) *rc = BSRC_NO_SCRATCH;
  if (*rc == 0) BSallocvoqcv(k, static_cast<int>(at[m] + 1), rational ? BSTRUE : BSFALSE, 0, &whole.cv, rc);
  VOQbsp_curve *all = whole.cv;
  if (*rc != 0) {
    release_parts();
    return nullptr;
  }
  double *P = all->poles, *W = all->weights, *T = all->knots;
  std::vector<double> first_weight(m), first_knot(m);
  for (std::size_t i = 0; i < m; ++i) {
    const VOQbsp_curve *p = ps[i];
    double raised_poles[9], raised_knots[6];
    const double *poles = p->poles, *knots = p->knots;
    if (segment(p)) raise(p, raised_poles, raised_knots), poles = raised_poles, knots = raised_knots;
    const int n = static_cast<int>(at[i + 1] - at[i]) + 1, skip = i == 0 ? 0 : 1;
    std::copy(poles + 3 * skip, poles + 3 * n, P + 3 * (at[i] + skip));
    if (rational)
      for (int j = skip; j < n; ++j) W[at[i] + j] = p->rational ? p->weights[j] : 1.0;
    first_weight[i] = p->rational ? p->weights[0] : 1.0;
    first_knot[i] = knots[k - 1];
    const int from = i == 0 ? 0 : k;
    std::copy(knots + from, knots + n + k, T + at[i] + from);
  }
  release_parts();
  // The joins of one level: halves [a, b) and [b, e) of parts.
  for (std::size_t w = 1; w < m; w *= 2)
    for (std::size_t a = 0; a + w < m; a += 2 * w) {
      const std::size_t b = a + w, e = std::min(a + 2 * w, m);
      const bool ra = rationals[b] > rationals[a], rb = rationals[e] > rationals[b];
      // The second half's last knot lies where the next part's first kept knot was written: it is dropped at
      // the next level's join, unread, and only the whole's own is shifted.
      const double shift = T[at[b] + 1] - first_knot[b];
      for (long j = at[b] + k, last = at[e] + k - (e < m ? 1 : 0); j <= last; ++j) T[j] += shift;
      const double w1_last = ra ? W[at[b]] : 1.0, w2_first = rb ? first_weight[b] : 1.0;
      const double g1 = rb ? (ra ? w2_first / w1_last : w2_first) : 1.0;
      const double g2 = !rb && ra ? w1_last : 1.0;
      // The first half's first pole, but for the whole's, is where the part before it ends; its own first weight
      // is kept aside.
      if (ra || rb) {
        for (long i = a == 0 ? 0 : at[a] + 1; i <= at[b]; ++i) {
          for (int c = 0; c < 3; ++c) P[3 * i + c] *= g1;
          W[i] *= g1;
        }
        first_weight[a] *= g1;
        for (long i = at[b] + 1; i <= at[e]; ++i) {
          for (int c = 0; c < 3; ++c) P[3 * i + c] *= g2;
          W[i] *= g2;
        }
      }
    }
  all->order = k, all->num_poles = static_cast<int>(at[m] + 1), all->num_knots = all->num_poles + k;
  all->rational = rational ? BSTRUE : BSFALSE;
  if (!rational) all->weights = nullptr;
  all->periodic = 0, all->non_uniform = 1, all->num_boundaries = 0, all->bdrys = nullptr, all->phy_closed = 0;
  close_ends(all, degenerate);
  whole.cv = nullptr;
  return all;
}

std::uint16_t circular_arc(const VOQbsp_curve *cv, double centre[3], double *radius, int *rc) {
  OwnedCurve arc;
  BSallocvoqcv(3, 7, BSTRUE, 0, &arc.cv, rc);
  std::uint16_t is_arc = 0;
  if (*rc == 0) BStstcvfarc(cv, &is_arc, centre, radius, arc.cv, rc);
  return *rc == 0 ? is_arc : 0;
}

}  // namespace bsoffset
