// The clearing's links and assembly: kept stretches that run along one another dropped, each kept stretch linked to
// the one that goes on where it ends, two cuts that meet put on their crossing, the runs followed from one kept
// stretch to the next, and the pieces handed out, those of one component joined into one.
#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "bspline/conics.h"
#include "bspline/core/test_support.h"
#include "bspline/intersect.h"
#include "bspline/knots.h"
#include "bspline/measure.h"
#include "bspline/knots/knots_internal.h"
#include "bspline/offset.h"
#include "bspline/offset/clearance/clearance_internal.h"
#include "bspline/offset/offset_internal.h"

namespace bsoffset::clearance {

namespace {

// How far apart two ends may lie that meet where nothing else parts them than the roundings. Offsets of lines and
// arcs are exact, and their ends meet within the roundings of a corner that hardly turns; a gap of the offset
// itself, or a mitre's extension that reaches past the chain's start, may be narrower than the match. Other offsets
// stray by up to the offset tolerance, which the match allows.
double tight_match(const Run &r) {
  const Clearing &cl = r.cl;
  return cl.curves ? r.match : std::max(1e-12 * cl.scale, graze_width(cl.margin, r.dmax));
}

// How far from an open chain's own end an end may lie and still be that end: where the offsets are exact, within
// the roundings of the coordinates, as a mitre's extension may reach past the start by less than any match.
double at_own_end(const Run &r) { return r.cl.curves ? r.match : 1e-12 * r.cl.scale; }

// Drops each kept stretch (not a cap's) that runs along another one from end to end in the same sense (one no longer
// than `junction`, a junction's own piece, only where it is no longer than `sliver` and cuts end it at both ends); of
// two that run along each other both ways, the earlier stretch's. False with rc set where a callee fails.
bool drop_twins(const Clearing &cl, double match, double sliver, double junction, std::vector<Kept> *kept,
                int *rc) {
  std::vector<Kept> &ks = *kept;
  const int nk = static_cast<int>(ks.size());
  std::vector<std::array<double, 4>> box(static_cast<std::size_t>(nk));
  for (int k = 0; k < nk; ++k) {
    double lo[2], hi[2];
    pole_box(cl.parts[ks[k].stretch].cv, lo, hi);
    box[k] = {lo[0], lo[1], hi[0], hi[1]};
  }
  const auto inside = [&](int q, const double p[3]) {
    return p[0] >= box[q][0] - match && p[1] >= box[q][1] - match && p[0] <= box[q][2] + match &&
           p[1] <= box[q][3] + match;
  };
  // A stretch that lies along another has both ends inside the other's box (grown by the match). Each kept
  // stretch's box is asked for the starts within it by cells about as large as a box (the median's longer side),
  // so that a box covers a few cells; the pairs whose ends both lie inside are what each stretch then weighs.
  std::vector<char> asks(static_cast<std::size_t>(nk), 0);
  for (int k = 0; k < nk; ++k) {
    const Kept &x = ks[k];
    asks[k] = !cl.parts[x.stretch].bridge &&
              (flat_gap(x.p[0], x.p[1]) > junction || twin_sliver(cl.parts[x.stretch], x, sliver));
  }
  std::vector<std::vector<int>> candidates(static_cast<std::size_t>(nk));
  {
    std::vector<std::array<double, 2>> starts;
    std::vector<int> ids;
    std::vector<double> sides(static_cast<std::size_t>(nk));
    std::size_t asked = 0;
    for (int k = 0; k < nk; ++k) asked += asks[k] ? 1 : 0;
    starts.reserve(asked), ids.reserve(asked);
    for (int k = 0; k < nk; ++k) {
      sides[k] = std::max(box[k][2] - box[k][0], box[k][3] - box[k][1]);
      if (asks[k]) starts.push_back({ks[k].p[0][0], ks[k].p[0][1]}), ids.push_back(k);
    }
    double side = 2 * match;
    if (!sides.empty()) {
      std::nth_element(sides.begin(), sides.begin() + static_cast<std::ptrdiff_t>(sides.size() / 2), sides.end());
      side = std::max(side, sides[sides.size() / 2]);
    }
    // The cells hold the starts themselves: the lists they came from are not held beside the candidates.
    std::vector<double>().swap(sides);
    PointCells cells;
    bool indexed = cells.make(starts, ids, side, true);
    std::vector<std::array<double, 2>>().swap(starts), std::vector<int>().swap(ids);
    std::vector<int> found;
    for (int q = 0; q < nk && indexed; ++q) {
      if (cl.parts[ks[q].stretch].bridge) continue;
      const double lo[2] = {box[q][0] - match, box[q][1] - match}, hi[2] = {box[q][2] + match, box[q][3] + match};
      std::int64_t a[2], b[2];
      if (!cells.cells_of(lo, hi, a, b)) {
        indexed = false;
        break;
      }
      found.clear();
      cells.in_cells(a[0], b[0], a[1], b[1], &found);
      for (const int k : found)
        if (k != q && inside(q, ks[k].p[0]) && inside(q, ks[k].p[1])) candidates[k].push_back(q);
    }
    // Coordinates the cells cannot number: the boxes near each stretch's own, as a tree finds them.
    if (!indexed) {
      BoxTree boxes;
      for (int k = 0; k < nk; ++k) {
        const double lo[2] = {box[k][0], box[k][1]}, hi[2] = {box[k][2], box[k][3]};
        boxes.add(lo, hi, 0.0);
      }
      boxes.build();
      for (int k = 0; k < nk; ++k) {
        const Kept &x = ks[k];
        const double lo[2] = {std::min(x.p[0][0], x.p[1][0]), std::min(x.p[0][1], x.p[1][1])};
        const double hi[2] = {std::max(x.p[0][0], x.p[1][0]), std::max(x.p[0][1], x.p[1][1])};
        candidates[k] = asks[k] ? boxes.near(lo, hi, match) : std::vector<int>();
      }
    }
  }
  // Offsets of lines and arcs are exact: twins lie on one line or circle within the roundings, and a stretch whose
  // ends or middle lie off the other by more is a part of the offset of its own (a spike, or a stretch that runs on
  // past the other's end by less than the match). Other offsets stray from the true one by up to the offset
  // tolerance, and so may their twins.
  bool exact = true;
  for (std::size_t k = 0; k < cl.legs.size(); ++k)
    exact = exact && (cl.shapes[k].kind == Piece::kLines || cl.shapes[k].kind == Piece::kArc);
  const double on_it = exact ? std::min(match, std::max(sliver, BStoltab[bstol::dist_tol])) : match;
  // Whether x runs along y: its ends on y's kept part (or at its ends), its middle inside it, both the same way.
  const auto along = [&](const Kept &x, const Kept &y, bool *yes) {
    *yes = false;
    if (!inside(static_cast<int>(&y - ks.data()), x.p[0]) || !inside(static_cast<int>(&y - ks.data()), x.p[1]))
      return true;
    OwnedCurve flat;
    if (!(flat.cv = flat_copy(cl.parts[y.stretch].cv, rc))) return false;
    double mid[6], at[3] = {0, 0, 0}, foot[3], u = 0, gap = 0;
    for (int e = 0; e < 2; ++e) {
      if (flat_gap(x.p[e], y.p[0]) <= on_it || flat_gap(x.p[e], y.p[1]) <= on_it) continue;
      at[0] = x.p[e][0], at[1] = x.p[e][1];
      BSmdstptcv(flat.cv, at, &u, foot, &gap, rc);
      if (*rc != 0) return false;
      if (!(gap <= on_it && u > y.t[0] && u < y.t[1])) return true;
    }
    BScveval_n(cl.parts[x.stretch].cv, 0.5 * (x.t[0] + x.t[1]), 1, mid, rc);
    if (*rc != 0) return false;
    at[0] = mid[0], at[1] = mid[1];
    BSmdstptcv(flat.cv, at, &u, foot, &gap, rc);
    if (*rc != 0) return false;
    if (!(gap <= on_it && u > y.t[0] && u < y.t[1])) return true;
    double ty[6];
    BScveval_n(cl.parts[y.stretch].cv, u, 1, ty, rc);
    if (*rc != 0) return false;
    *yes = mid[3] * ty[3] + mid[4] * ty[4] > 0;
    return true;
  };
  std::vector<char> twin(static_cast<std::size_t>(nk), 0);
  bool any = false;
  for (int k = 0; k < nk; ++k) {
    const Kept &x = ks[k];
    // A stretch no longer than `junction` is a junction's own piece and is not weighed, unless it is a twin's
    // sliver (asks).
    if (!asks[k]) continue;
    for (const int q : candidates[k]) {
      const Kept &y = ks[q];
      if (q == k || twin[q] || cl.parts[y.stretch].bridge) continue;
      bool covered = false, back = false;
      if (!along(x, y, &covered)) return false;
      if (!covered) continue;
      if (!along(y, x, &back)) return false;
      if (!back || x.stretch < y.stretch) {
        twin[k] = 1, any = true;
        break;
      }
    }
  }
  if (!any) return true;
  std::vector<Kept> left;
  for (int k = 0; k < nk; ++k)
    if (!twin[k]) left.push_back(ks[k]);
  ks.swap(left);
  return true;
}

// Where the stretches a and b, cut at *u on a and *v on b a little apart, meet: Newton steps on a(u) = b(v) in the
// plane from the cuts. Two offsets that meet at a grazing angle stay within the intersector's tolerance of each
// other along a stretch that it reports as an overlap, with no crossing; far from the origin the two cuts, each
// found to the roundings of its own band, then lie apart along it by those roundings over the angle. The crossing
// itself is well posed: a line's offset meets the next in one step. False (nothing changed) where the steps leave
// the stretches' ranges (lo on a, hi on b) or do not close the gap below the roundings of the scale.
bool meet_from_cuts(const VOQbsp_curve *a, const VOQbsp_curve *b, double lo, double hi, double scale, double *u,
                    double *v, int *rc) {
  double s = *u, t = *v;
  const double a1 = end_of(a), b0 = start_of(b);
  for (int it = 0; it < 16; ++it) {
    double pa[6], pb[6];
    BScveval_n(a, s, 1, pa, rc);
    if (*rc == 0) BScveval_n(b, t, 1, pb, rc);
    if (*rc != 0) return false;
    const double fx = pa[0] - pb[0], fy = pa[1] - pb[1];
    if (std::hypot(fx, fy) <= 1e-13 * scale) {
      *u = s, *v = t;
      return true;
    }
    // [a' -b'] (ds, dt) = -(fx, fy)
    const double det = -pa[3] * pb[4] + pa[4] * pb[3];
    if (!(std::fabs(det) > 0)) return false;
    const double ds = (fx * pb[4] - fy * pb[3]) / det, dt = (pa[4] * fx - pa[3] * fy) / det;
    s += ds, t += dt;
    if (!(s > lo && s <= a1 && t >= b0 && t < hi)) return false;
  }
  return false;
}

// Whether the point x where the stretches of two cuts a and b cross lies inside a leg's band (by more than the
// distance tolerance) on whose edge both cuts lie: that band made both, and the edge between them, the only way
// round it, lies on the leg's far side or about its end, where no stretch of the offset side runs.
bool crossing_in_band(const Clearing &cl, const double a[3], const double x[3], const double b[3], bool *inside,
                      int *rc) {
  *inside = false;
  const double tol = BStoltab[bstol::dist_tol];
  double deepest = INFINITY, foot[2];
  int leg = -1;
  for (const int k : cl.leg_boxes.near(x, x, 0.0)) {
    if (!cl.legs[k].off) continue;
    const double g = cl.shapes[k].distance(x, foot, rc) - cl.shapes[k].d;
    if (*rc != 0) return false;
    if (g < deepest) deepest = g, leg = k;
  }
  if (!(deepest < -tol)) return true;
  const Shape &sh = cl.shapes[leg];
  for (const double *p : {a, b}) {
    const double g = sh.distance(p, foot, rc) - sh.d;
    if (*rc != 0) return false;
    if (!(std::fabs(g) <= tol)) return true;
  }
  *inside = true;
  return true;
}

}  // namespace

namespace {

// Whether two curves run the same way at a point where they meet, from their first derivatives (BScveval_n's
// entries 3 and 4): along one line to 1e-9, and by as much more (lean) as the roundings of a way tilt it.
bool same_way(const double a[6], const double b[6], double lean = 0) {
  const double along = a[3] * b[3] + a[4] * b[4], across = a[3] * b[4] - a[4] * b[3];
  return along > 0 && std::fabs(across) <= (1e-9 + lean) * along;
}

// An open chain's own ends: where the first leg's offset starts (e 0) or the last leg's ends (e 1), with the way it
// runs there (BScveval_n's point and derivative); false where that leg has no offset (or one on one point), or with
// rc set.
bool own_end(const Run &r, int e, double p[6], int *rc) {
  const VOQbsp_curve *off = r.cl.legs[e ? r.cl.legs.size() - 1 : 0].off;
  // An arc offset by its radius leaves its centre alone, which has no way to run.
  if (r.c.closed || !off || on_one_point(off)) return false;
  BScveval_n(off, e ? end_of(off) : start_of(off), 1, p, rc);
  return *rc == 0;
}

// How far the way an open chain's own end runs (e 0: its start) may lean by the roundings of its points: a line's
// way is the difference of its end poles, each rounded at its coordinates, which tilts it by some ulps of those
// over its length. A leg a jitter long far from the origin leans by far more than its neighbours do.
double end_lean(const Run &r, int e) {
  const VOQbsp_curve *off = r.cl.legs[e ? r.cl.legs.size() - 1 : 0].off;
  if (!off || off->order != 2 || off->rational || off->num_poles < 2) return 0;
  double a[3], b[3];
  pole_point(off, e ? off->num_poles - 2 : 0, a), pole_point(off, e ? off->num_poles - 1 : 1, b);
  const double len = flat_gap(a, b);
  const double at = std::max({std::fabs(a[0]), std::fabs(a[1]), std::fabs(b[0]), std::fabs(b[1])});
  return len > 0 ? 8 * DBL_EPSILON * at / len : 0;
}

// Where the legs of a notch give way, the corners on either side of its mouth extend their neighbours' offsets
// along one line past one another, and where the notch lies next to an open chain's end, past the end's own
// offset: kept, that extension would start a second copy of the offset beyond the end. A kept stretch that passes
// through the start of the first leg's offset, or the end of the last leg's, the same way as that leg's offset
// runs there keeps only what lies on the chain's side of it, and ends there as the offset's own end does.
bool trim_past_ends(Run &r, int *rc) {
  const Clearing &cl = r.cl;
  for (int e = 0; e < 2; ++e) {
    double end[6];
    if (!own_end(r, e, end, rc)) {
      if (*rc != 0) return false;
      continue;
    }
    const double at[3] = {end[0], end[1], 0.0};
    for (Kept &x : r.kept) {
      const Stretch &st = cl.parts[x.stretch];
      if (st.bridge || flat_gap(x.p[e], at) <= at_own_end(r)) continue;
      double lo[2], hi[2];
      pole_box(st.cv, lo, hi);
      if (!(at[0] >= lo[0] - r.match && at[0] <= hi[0] + r.match && at[1] >= lo[1] - r.match &&
            at[1] <= hi[1] + r.match))
        continue;
      OwnedCurve flat;
      if (!(flat.cv = flat_copy(st.cv, rc))) return false;
      double u = 0, foot[3], gap = 0, tx[6];
      BSmdstptcv(flat.cv, at, &u, foot, &gap, rc);
      if (*rc != 0) return false;
      if (!(gap <= r.match && u > x.t[0] && u < x.t[1])) continue;
      BScveval_n(st.cv, u, 1, tx, rc);
      if (*rc != 0) return false;
      if (!same_way(tx, end)) continue;
      x.t[e] = u, x.cut[e] = false;
      for (int k = 0; k < 3; ++k) x.p[e][k] = tx[k];
    }
  }
  return true;
}

}  // namespace

// The special rules of the links, each the geometric reason a kept stretch is, or is not, part of the offset.

double graze_width(double margin, double d) { return 2 * std::sqrt(2 * margin * d); }

bool twin_sliver(const Stretch &s, const Kept &x, double sliver) {
  return x.cut[0] && x.cut[1] && s.own >= 0 && flat_gap(x.p[0], x.p[1]) <= sliver;
}

bool grazing_join(const Stretch &s, const Kept &x, double graze) {
  return s.own < 0 && !s.bridge && x.cut[0] != x.cut[1] && flat_gap(x.p[0], x.p[1]) <= graze;
}

bool leads_nowhere(const Kept &y, double within) { return y.next < 0 && flat_gap(y.p[0], y.p[1]) <= within; }

bool grazed_from_start(const Kept &x, const Kept &y, double graze, double at) {
  return !x.cut[0] && x.cut[1] && y.cut[0] && flat_gap(x.p[0], x.p[1]) <= graze && flat_gap(x.p[0], y.p[0]) <= at;
}

double shallow_dip(double offset_tol, double dmin) { return std::min(0.1 * offset_tol, 1e-4 * dmin); }

bool grazes_onto_start(const Kept &x, const Kept &y, double graze, double off, double at) {
  return x.cut[1] && !y.cut[0] && flat_gap(x.p[1], y.p[0]) <= graze && off <= at;
}

bool beyond_own_end(bool cap, bool apart, const double *way, const double end[6], double lean) {
  if (cap) return apart;
  return same_way(way, end, lean) || apart;
}

bool holds_own_end(const Kept &q, int e, const double end[6], double at) {
  return !q.cut[e] && flat_gap(q.p[e], end) <= at;
}

bool grazing_piece(const Kept &x, bool end_kept, double graze) {
  return end_kept && flat_gap(x.p[0], x.p[1]) <= graze;
}

double run_length(const std::vector<Kept> &kept, const std::vector<int> &run) {
  double length = 0;
  for (const int k : run) length += flat_gap(kept[k].p[0], kept[k].p[1]);
  return length;
}

bool ring_sliver(const std::vector<Kept> &kept, const std::vector<int> &run, bool rings, double match) {
  return !rings && !(run_length(kept, run) > match);
}

bool open_sliver(const std::vector<Kept> &kept, const std::vector<int> &run, double longest, double graze) {
  return longest > graze && !(run_length(kept, run) > graze);
}

// Two offsets that lie on one line or circle both keep their common stretch where the legs between them vanish
// (a notch or a bump as deep as its neighbours' steps): the loop between them has no width. Followed twice, one
// copy leads off from the other's cut and the offset breaks there; a kept stretch that runs along another gives
// way to it (the earlier of two that run along each other, as where one starts on the other).
namespace {

// Offsets of curves other than lines and arcs stray from the true offset by up to the offset tolerance, and each
// band's cut on the other's offset lies off their crossing by that over the sine of the angle they cross at: where
// a corner hardly turns, two cuts that end one stretch and start the next lie farther apart than the match, and the
// offset would fall apart there. Such a cut end and cut start, neither linked, are linked where the two stretches
// cross within that reach of both, and both put on the crossing. The reach is held to a tenth of the least distance,
// so that nothing farther than a corner's own neighbourhood is joined.
bool link_across_shallow_crossings(Run &r, int *rc) {
  const Clearing &cl = r.cl;
  std::vector<Kept> &kept = r.kept;
  const double reach = 0.1 * r.dmin, tol = BStoltab[bstol::offset_tol];
  if (!cl.curves || !(reach > r.match)) return true;
  // The unlinked cut starts by cells of twice the reach: one within the reach of a point lies in its cell or one
  // beside it.
  std::vector<std::array<double, 2>> pts;
  std::vector<int> ids;
  for (int q = 0; q < static_cast<int>(kept.size()); ++q)
    if (kept[q].cut[0] && !kept[q].has_prev && !cl.parts[kept[q].stretch].bridge)
      pts.push_back({kept[q].p[0][0], kept[q].p[0][1]}), ids.push_back(q);
  if (pts.empty()) return true;
  PointCells starts;
  starts.make(pts, ids, 2 * reach, false);
  std::vector<int> found;
  for (Kept &x : kept) {
    if (x.next >= 0 || !x.cut[1] || cl.parts[x.stretch].bridge) continue;
    starts.near(x.p[1], &found);
    for (const int q : found) {
      if (x.next >= 0) break;
      Kept &y = kept[q];
      const double g = flat_gap(x.p[1], y.p[0]);
      if (&y == &x || y.has_prev || y.stretch == x.stretch || !(g > r.match && g <= reach)) continue;
      double tx[6], ty[6];
      BScveval_n(cl.parts[x.stretch].cv, x.t[1], 1, tx, rc);
      if (*rc == 0) BScveval_n(cl.parts[y.stretch].cv, y.t[0], 1, ty, rc);
      if (*rc != 0) return false;
      const double lx = std::hypot(tx[3], tx[4]), ly = std::hypot(ty[3], ty[4]);
      if (!(lx > 0 && ly > 0) || !(tx[3] * ty[3] + tx[4] * ty[4] > 0)) continue;
      const double sine = std::fabs(tx[3] * ty[4] - tx[4] * ty[3]) / (lx * ly);
      const double within = std::min(reach, 4 * tol / std::max(sine, 1e-3));
      if (!(g <= within)) continue;
      OwnedCurve fa, fb;
      if (!(fa.cv = flat_copy(cl.parts[x.stretch].cv, rc)) || !(fb.cv = flat_copy(cl.parts[y.stretch].cv, rc)))
        return false;
      double kx = 0, ky = 0;
      knot_tolerance(fa.cv, &kx, rc);
      if (*rc == 0) knot_tolerance(fb.cv, &ky, rc);
      if (*rc != 0) return false;
      double u = x.t[1], v = y.t[0], pt[3];
      if (!meet_from_cuts(fa.cv, fb.cv, x.t[0] + kx, y.t[1] - ky, cl.scale, &u, &v, rc)) {
        if (*rc != 0) return false;
        continue;
      }
      BScveval_n(fa.cv, u, 0, pt, rc);
      if (*rc != 0) return false;
      if (!(flat_gap(pt, x.p[1]) <= within && flat_gap(pt, y.p[0]) <= within)) continue;
      x.t[1] = u, y.t[0] = v;
      BScveval_n(cl.parts[x.stretch].cv, x.t[1], 0, x.p[1], rc);
      if (*rc == 0) BScveval_n(cl.parts[y.stretch].cv, y.t[0], 0, y.p[0], rc);
      if (*rc != 0) return false;
      x.next = q, y.has_prev = true;
    }
  }
  return true;
}

// A vertex of the chain that lies a hair off a leg's line, on the offset side and within the leg's length (a run that
// comes back to the line after a spike), puts its disc into that leg's offset by the hair: the band there takes a
// stretch of the offset as long as the chord the hair's depth cuts from the disc, and where the chain turns towards
// the offset side at that vertex no join runs along the disc's edge to carry the offset across. Two kept parts of one
// stretch that part so, neither linked to anything else, are one kept stretch where what lies between them comes no
// nearer to a band than a shallow depth (shallow_dip): the offset keeps to the plain rule there within that depth,
// and would otherwise fall apart at a notch no deeper. The depth is a share of the offset tolerance and, for a chain
// whose distances lie far below that tolerance, of its least distance, so that a tiny chain parts where the same
// chain at unit size would.
bool link_across_dips(Run &r, int *rc) {
  const Clearing &cl = r.cl;
  std::vector<Kept> &kept = r.kept;
  const double depth = shallow_dip(BStoltab[bstol::offset_tol], r.dmin);
  // The chord of the least distance's disc at that depth: no longer a stretch is weighed, so that its nine probes
  // lie closer together than any band's edge can turn between them.
  const double chord = 2 * std::sqrt(2 * r.dmax * depth);
  for (std::size_t k = 0; k + 1 < kept.size(); ++k) {
    Kept &x = kept[k], &y = kept[k + 1];
    if (x.next >= 0 || y.has_prev || cl.parts[x.stretch].bridge || !dip_between(x, y, chord)) continue;
    const Clearing::Around around = cl.around(x.stretch, x.stretch + 1);
    const Clearing::Near near = cl.near_of(cl.parts[x.stretch], around);
    bool clear = true;
    for (int i = 0; i <= 8 && clear; ++i) {
      double p[3];
      BScveval_n(cl.parts[x.stretch].cv, x.t[1] + (y.t[0] - x.t[1]) * i / 8, 0, p, rc);
      if (*rc != 0) return false;
      clear = cl.clearance(near, p, rc) >= -depth;
      if (*rc != 0) return false;
    }
    if (!clear) continue;
    x.t[1] = y.t[0];
    for (int e = 0; e < 3; ++e) x.p[1][e] = y.p[0][e];
    x.next = static_cast<int>(k + 1), y.has_prev = true;
  }
  return true;
}

}  // namespace

bool link_kept(Run &r, int *rc) {
  const LegChain &c = r.c;
  const Clearing &cl = r.cl;
  std::vector<Kept> &kept = r.kept;
  const double match = r.match;
  const int np = r.np;
  if (!trim_past_ends(r, rc) ||
      !drop_twins(cl, match, graze_width(cl.margin, r.dmax), tight_match(r), &kept, rc))
    return false;
  // What a graze left of a corner's join beside a leg's offset goes: the offset goes on along that leg's offset,
  // which the links lead on to what goes on from the join's cut.
  if (!cl.curves) {
    const double graze = graze_width(cl.margin, r.dmax);
    kept.erase(std::remove_if(kept.begin(), kept.end(),
                              [&](const Kept &x) { return grazing_join(cl.parts[x.stretch], x, graze); }),
               kept.end());
  }
  const int nk = static_cast<int>(kept.size());
  // A cap is only followed from a cut to a cut: it never leads off the offset's own ends.
  const auto capped = [&](const Kept &x, int e) { return cl.parts[x.stretch].bridge && !x.cut[e]; };
  // The kept stretches' starts by cells of twice the match: a start within the match of a point lies in the
  // point's cell or one beside it, whatever the rounding of its cell.
  PointCells starts;
  {
    std::vector<std::array<double, 2>> pts;
    std::vector<int> ids;
    pts.reserve(static_cast<std::size_t>(nk)), ids.reserve(static_cast<std::size_t>(nk));
    for (int k = 0; k < nk; ++k) pts.push_back({kept[k].p[0][0], kept[k].p[0][1]}), ids.push_back(k);
    // Starts whose cells cannot be numbered are never found, nor is anything from a point whose cell cannot be.
    starts.make(pts, ids, 2 * match, false);
  }
  std::vector<int> found;
  // Each kept stretch that leads nowhere yet to the start that lies nearest its end, within `within`.
  const auto link_ends = [&](double within) {
    for (int k = 0; k < nk; ++k) {
      Kept &x = kept[k];
      int best = -1, same = -1;
      double gap = INFINITY;
      if (x.next >= 0 || capped(x, 1)) continue;
      starts.near(x.p[1], &found);
      for (const int q : found) {
        const Kept &y = kept[q];
        if (q == k || y.has_prev || capped(y, 0)) continue;
        // A crossing computed once for the two stretches it ends: the later of those that start on that very point.
        if (x.cut[1] && y.cut[0] && x.p[1][0] == y.p[0][0] && x.p[1][1] == y.p[0][1]) {
          if (same < 0 || y.stretch > kept[same].stretch) same = q;
          continue;
        }
        if (same >= 0) continue;
        const double g = flat_gap(x.p[1], y.p[0]);
        if (!(g <= within)) continue;
        if (!x.cut[1] && !y.cut[0] && x.stretch < np && y.stretch == (x.stretch + 1) % np &&
            (c.closed || y.stretch > x.stretch)) {
          best = q;
          break;
        }
        if (g < gap - 1e-12 * cl.scale || (g <= gap + 1e-12 * cl.scale && y.stretch > kept[best].stretch))
          best = q, gap = g;
      }
      if (same >= 0) best = same;
      if (best >= 0) x.next = best, kept[best].has_prev = true;
    }
  };
  // Exact offsets link first where their ends meet, so that one that runs on along another gives way where that
  // one starts on it rather than leap a gap narrower than the match; what is left then links within the match.
  const double tight = tight_match(r);
  link_ends(tight);
  // Offsets that run on along one line (or circle) both keep their common stretch, each at the distance; the
  // earlier one gives way where the later one starts on it, and goes on along it. Only the kept stretches whose
  // stretches' boxes come within the match of the start are asked.
  // A stretch that runs on to the offset's own end (cut back to it) goes there, and none gives way to a sliver that
  // leads nowhere (a junction's own piece): either would drop the rest of it.
  double own[6];
  const bool has_own = own_end(r, 1, own, rc);
  if (*rc != 0) return false;
  BoxTree stretch_boxes;
  bool boxed = false;
  for (int q = 0; q < nk; ++q) {
    Kept &y = kept[q];
    if (y.has_prev || leads_nowhere(y, tight)) continue;
    if (!boxed) {
      for (const Kept &x : kept) {
        double lo[2], hi[2];
        pole_box(cl.parts[x.stretch].cv, lo, hi);
        stretch_boxes.add(lo, hi, 0.0);
      }
      stretch_boxes.build();
      boxed = true;
    }
    found = stretch_boxes.near(y.p[0], y.p[0], 2 * match);
    std::sort(found.begin(), found.end());
    for (const int k : found) {
      Kept &x = kept[k];
      if (k == q || x.next >= 0 || (has_own && !x.cut[1] && flat_gap(x.p[1], own) <= match)) continue;
      const VOQbsp_curve *xc = cl.parts[x.stretch].cv;
      OwnedCurve flat;
      if (!(flat.cv = flat_copy(xc, rc))) return false;
      const double at[3] = {y.p[0][0], y.p[0][1], 0.0};
      double u = 0, foot[3], gap = 0;
      BSmdstptcv(flat.cv, at, &u, foot, &gap, rc);
      if (*rc != 0) return false;
      if (!(gap <= match && u > x.t[0] && u < x.t[1])) continue;
      double tx[6], ty[6];
      BScveval_n(xc, u, 1, tx, rc);
      if (*rc == 0) BScveval_n(cl.parts[y.stretch].cv, y.t[0], 1, ty, rc);
      if (*rc != 0) return false;
      if (!same_way(tx, ty)) continue;
      x.t[1] = u, x.cut[1] = true, x.next = q, y.has_prev = true;
      for (int e = 0; e < 3; ++e) x.p[1][e] = y.p[0][e];
      break;
    }
  }
  if (tight < match) link_ends(match);
  if (!link_across_shallow_crossings(r, rc) || !link_across_dips(r, rc)) return false;
  // An open chain's offset starts where the first leg's offset starts and ends where the last leg's ends, where it
  // passes there. What the links lead into across that end from beyond it (beyond_own_end) is never followed; an
  // offset that comes round the end along its cap goes on there, as the cap carries it.
  for (int e = 0; e < 2 && !c.closed; ++e) {
    double end[6];
    if (!own_end(r, e, end, rc)) {
      if (*rc != 0) return false;
      continue;
    }
    std::vector<int> prev(static_cast<std::size_t>(nk), -1);
    for (int k = 0; k < nk; ++k)
      if (kept[k].next >= 0) prev[static_cast<std::size_t>(kept[k].next)] = k;
    for (int k = 0; k < nk; ++k) {
      Kept &y = kept[k];
      if (y.cut[e] || cl.parts[y.stretch].bridge || !(flat_gap(y.p[e], end) <= match)) continue;
      int q = e ? y.next : prev[static_cast<std::size_t>(k)];
      if (q < 0 || (!cl.parts[kept[q].stretch].bridge && holds_own_end(kept[q], e, end, tight_match(r)))) continue;
      const auto unlink = [&] {
        if (e) {
          y.next = -1, kept[q].has_prev = false;
        } else {
          kept[q].next = -1, y.has_prev = false;
        }
      };
      // What lies beyond the end is let go; the run a stretch (not a cap) beyond it leads into is never followed.
      const bool apart = flat_gap(kept[q].p[1 - e], end) > tight_match(r);
      const bool cap = cl.parts[kept[q].stretch].bridge;
      double tq[6];
      if (!cap) BScveval_n(cl.parts[kept[q].stretch].cv, kept[q].t[1 - e], 1, tq, rc);
      if (*rc != 0) return false;
      if (!beyond_own_end(cap, apart, cap ? nullptr : tq, end, end_lean(r, e))) continue;
      unlink();
      if (cap) continue;
      for (; q >= 0 && q != k && !kept[q].used; q = e ? kept[q].next : prev[static_cast<std::size_t>(q)])
        kept[q].used = true;
    }
  }
  return true;
}

namespace {

// Where the stretch of y is a line's offset whose start a corner that hardly turns cut off past the crossing with
// x (the roundings of the corner's two bands put their cut anywhere along the margin over the turn), y's line
// runs on back to where x crosses it: *met where it does, within the match, and what x or the line gains comes no
// nearer to a band than the roundings; then *u on x and the point pt. The piece of y then starts there, its end
// pole moved along its own line.
bool onto_line(const Run &r, const Kept &x, const Kept &y, double lo, bool *met, double *u, double pt[3], int *rc) {
  const Clearing &cl = r.cl;
  const double match = r.match;
  *met = false;
  const VOQbsp_curve *xc = cl.parts[x.stretch].cv, *yc = cl.parts[y.stretch].cv;
  if (yc->order != 2 || yc->num_poles != 2 || yc->rational || cl.parts[y.stretch].chord) return true;
  double a[3], b[3];
  pole_point(yc, 0, a), pole_point(yc, 1, b);
  const double len = flat_gap(a, b);
  if (!(len > 0)) return true;
  const double dir[2] = {(b[0] - a[0]) / len, (b[1] - a[1]) / len};
  double s = x.t[1], e[6];
  for (int it = 0;; ++it) {
    BScveval_n(xc, s, 1, e, rc);
    if (*rc != 0) return false;
    const double f = dir[0] * (e[1] - y.p[0][1]) - dir[1] * (e[0] - y.p[0][0]);
    if (std::fabs(f) <= 1e-13 * cl.scale) break;
    const double fp = dir[0] * e[4] - dir[1] * e[3];
    if (it == 16 || !(std::fabs(fp) > 0)) return true;
    s -= f / fp;
    if (!(s > lo && s <= end_of(xc))) return true;
  }
  for (int c = 0; c < 3; ++c) pt[c] = e[c];
  const double back = (pt[0] - y.p[0][0]) * dir[0] + (pt[1] - y.p[0][1]) * dir[1];
  if (!(back <= 0 && flat_gap(pt, y.p[0]) <= match)) return true;
  bool clear = true;
  if (s > x.t[1] && !stays_clear(r, x.stretch, xc, x.t[1], s, &clear, rc)) return false;
  if (!clear) return true;
  // The line's run back: the segment from pt to y's start.
  OwnedCurve run;
  if (!(run.cv = segment(pt, y.p[0], rc))) return false;
  if (!stays_clear(r, y.stretch, run.cv, start_of(run.cv), end_of(run.cv), &clear, rc)) return false;
  *met = clear, *u = s;
  return true;
}

}  // namespace

// Where a cut meets a cut on another stretch apart from it, both are put on the crossing of the two. Of a chain of
// lines and arcs, whose offsets are exact, two cuts that one leg's band made where the two stretches cross inside
// it are not joined: the offset falls apart there. Nor are two such cuts farther apart than the distance tolerance
// where their stretches do not cross between them: joined, the gap would be closed by moving a piece's end pole,
// which bends an arc's offset, or tilts a line's, into the band beside it.
bool meet_cuts(Run &r, int *rc) {
  const Clearing &cl = r.cl;
  std::vector<Kept> &kept = r.kept;
  const int nl = static_cast<int>(cl.legs.size()), nk = static_cast<int>(kept.size());
  const double match = r.match;
  bool exact = true;
  for (int k = 0; k < nl; ++k)
    exact = exact && (cl.shapes[k].kind == Piece::kLines || cl.shapes[k].kind == Piece::kArc);
  // Where x runs on past y's own start along the edge y runs along (grazes_onto_start), x ends on y's start: false
  // where it does not, or with rc set.
  const auto start_grazed = [&](Kept &x, const Kept &y, const VOQbsp_curve *flat, double kx, int *rc) {
    const double at[3] = {y.p[0][0], y.p[0][1], 0.0};
    double u = 0, foot[3], off = 0;
    if (!(flat_gap(x.p[1], y.p[0]) <= graze_width(cl.margin, r.dmax))) return false;
    BSmdstptcv(flat, at, &u, foot, &off, rc);
    if (*rc != 0 || !(u - x.t[0] > kx && u <= x.t[1])) return false;
    if (!grazes_onto_start(x, y, graze_width(cl.margin, r.dmax), off, cl.margin_at(at, at, r.dmax))) return false;
    x.t[1] = u;
    for (int e = 0; e < 3; ++e) x.p[1][e] = y.p[0][e];
    return true;
  };
  for (int k = 0; k < nk; ++k) {
    Kept &x = kept[k];
    if (x.next < 0 || !x.cut[1]) continue;
    Kept &y = kept[x.next];
    if (flat_gap(x.p[1], y.p[0]) <= 1e-12 * cl.scale) continue;
    OwnedCurve fa, fb;
    if (!(fa.cv = flat_copy(cl.parts[x.stretch].cv, rc)) || !(fb.cv = flat_copy(cl.parts[y.stretch].cv, rc)))
      return false;
    Crossings xs;
    xs.find(fa.cv, fb.cv, rc);
    if (*rc != 0) return false;
    const double mid[3] = {0.5 * (x.p[1][0] + y.p[0][0]), 0.5 * (x.p[1][1] + y.p[0][1]), 0.0};
    // The crossing leaves each of the two a stretch that can be cut out of its piece.
    double kx = 0, ky = 0;
    knot_tolerance(fa.cv, &kx, rc);
    if (*rc == 0) knot_tolerance(fb.cv, &ky, rc);
    if (*rc != 0) return false;
    int best = -1;
    double gap = match;
    for (int q = 0; q < xs.n_int; ++q) {
      const double g = flat_gap(xs.pts + 3 * q, mid);
      if (g <= gap && xs.par1[q] - x.t[0] > kx && y.t[1] - xs.par2[q] > ky) best = q, gap = g;
    }
    double u = 0, v = 0, pt[3];
    if (best >= 0) {
      u = xs.par1[best], v = xs.par2[best];
      for (int e = 0; e < 3; ++e) pt[e] = xs.pts[3 * best + e];
    } else {
      // No crossing where they part at a grazing angle: it is met from the two cuts.
      u = x.t[1], v = y.t[0];
      if (!meet_from_cuts(fa.cv, fb.cv, x.t[0] + kx, y.t[1] - ky, cl.scale, &u, &v, rc)) {
        if (*rc != 0) return false;
        if (grazed_from_start(x, y, graze_width(cl.margin, r.dmax), tight_match(r))) {
          x.t[1] = x.t[0];
          for (int e = 0; e < 3; ++e) x.p[1][e] = x.p[0][e];
          continue;
        }
        bool onto = false;
        if (!onto_line(r, x, y, x.t[0] + kx, &onto, &u, pt, rc)) return false;
        if (onto) {
          x.t[1] = u;
          for (int e = 0; e < 3; ++e) x.p[1][e] = y.p[0][e] = pt[e];
          continue;
        }
        if (exact && flat_gap(x.p[1], y.p[0]) > BStoltab[bstol::dist_tol]) {
          if (!start_grazed(x, y, fa.cv, kx, rc)) x.next = -1, y.has_prev = false;
          if (*rc != 0) return false;
        }
        continue;
      }
      BScveval_n(fa.cv, u, 0, pt, rc);
      if (*rc != 0) return false;
      if (!(flat_gap(pt, mid) <= match)) {
        if (exact && flat_gap(x.p[1], y.p[0]) > BStoltab[bstol::dist_tol]) x.next = -1, y.has_prev = false;
        continue;
      }
    }
    bool apart = false;
    if (exact && !crossing_in_band(cl, x.p[1], pt, y.p[0], &apart, rc)) return false;
    if (apart) {
      x.next = -1, y.has_prev = false;
      continue;
    }
    x.t[1] = u, y.t[0] = v;
    BScveval_n(cl.parts[x.stretch].cv, x.t[1], 0, x.p[1], rc);
    if (*rc == 0) BScveval_n(cl.parts[y.stretch].cv, y.t[0], 0, y.p[0], rc);
    if (*rc != 0) return false;
  }
  return true;
}

bool behind_a_fold(const double a[2], const double b[2], bool corner_at_b, const double own[2], int side, double nz,
                   const double p[2]) {
  const double tx = b[0] - a[0], ty = b[1] - a[1], len2 = tx * tx + ty * ty;
  if (!(len2 > 0) || tx * own[0] + ty * own[1] >= 0) return false;
  const double n[2] = {side * ty * nz, -side * tx * nz};
  // Measured from the neighbour's far end: past the corner (a spike's tip) counts, beyond the far end does not.
  const double along = ((p[0] - a[0]) * tx + (p[1] - a[1]) * ty) / len2, from_far = corner_at_b ? along : 1 - along;
  return from_far > 0 && (p[0] - a[0]) * n[0] + (p[1] - a[1]) * n[1] < 0;
}

// A connecting line runs from one leg's reach to the next's: the ends of their own offsets, at the distance from the
// corner. Where jitter at the corner leaves legs shorter than a hair, each with its corner curve about a point a hair
// from the next leg's end, such a curve crosses that leg's offset line at a grazing angle, and the clearing cuts the
// line there, as far along it from where the line reaches the corner as the root of twice the hair times the
// distance; the connecting line cut from the curve would end there too and cut the corner short by about as much
// across. Where the line's stretch between its own end and the cut comes no deeper into a band than a tenth of the
// offset tolerance (a ten-thousandth of the distance on a tiny chain), the connecting line ends on the line's own
// end and the line keeps that stretch, nearer than the distance by no more than that: the connecting line cuts its
// corner by far more.
bool chords_to_reach(Run &r, int *rc) {
  const Clearing &cl = r.cl;
  std::vector<Kept> &kept = r.kept;
  const double depth = std::max(r.match * r.match / r.dmin, std::min(0.1 * BStoltab[bstol::offset_tol], 1e-4 * r.dmin));
  const double along = std::sqrt(2 * depth * r.dmax) + r.match, graze = graze_width(cl.margin, r.dmax);
  const int nk = static_cast<int>(kept.size());
  std::vector<int> before(static_cast<std::size_t>(nk), -1);
  for (int k = 0; k < nk; ++k)
    if (kept[k].next >= 0) before[static_cast<std::size_t>(kept[k].next)] = k;
  // The line's stretch y from its end `e` (0: its start) to its kept end there: *onto when it can be kept, with
  // the line's own end in end.
  const auto reach = [&](const Kept &y, int e, bool *onto, double end[3]) {
    *onto = false;
    const Stretch &s = cl.parts[y.stretch];
    const VOQbsp_curve *yc = s.cv;
    if (s.chord || s.own < 0 || !yc || yc->order != 2 || yc->num_poles != 2 || yc->rational || !y.cut[e]) return true;
    pole_point(yc, e ? 1 : 0, end);
    if (!(flat_gap(end, y.p[e]) <= along)) return true;
    OwnedCurve run;
    if (!(run.cv = segment(end, y.p[e], rc))) return false;
    const Clearing::Near near = cl.near_of(s, cl.around(y.stretch, y.stretch + 1));
    for (int i = 0; i <= 8; ++i) {
      double p[3];
      BScveval_n(run.cv, start_of(run.cv) + (end_of(run.cv) - start_of(run.cv)) * i / 8, 0, p, rc);
      if (*rc != 0) return false;
      const double g = cl.clearance(near, p, rc);
      if (*rc != 0) return false;
      if (!(g >= -depth)) return true;
    }
    *onto = true;
    return true;
  };
  for (int k = 0; k < nk; ++k) {
    Kept &x = kept[k];
    // A connecting line no longer than a graze is what a band's edge meeting the corner's circle at a grazing
    // angle left of it (shrunk to its start where grazed_from_start says so): it takes no reach.
    if (!cl.parts[x.stretch].chord || !(flat_gap(x.p[0], x.p[1]) > graze)) continue;
    for (int e = 0; e < 2; ++e) {
      const int o = e ? x.next : before[static_cast<std::size_t>(k)];
      if (o < 0 || cl.parts[kept[o].stretch].chord) continue;
      Kept &y = kept[o];
      // The chord's end e meets the line's start (e = 1) or end.
      const int ye = e ? 0 : 1;
      if (!(flat_gap(x.p[e], y.p[ye]) <= 1e-12 * cl.scale)) continue;
      bool onto = false;
      double end[3];
      if (!reach(y, ye, &onto, end)) return false;
      if (!onto) continue;
      const VOQbsp_curve *yc = cl.parts[y.stretch].cv;
      y.t[ye] = ye ? end_of(yc) : start_of(yc), y.cut[ye] = false;
      for (int c = 0; c < 3; ++c) x.p[e][c] = y.p[ye][c] = end[c];
    }
  }
  return true;
}

namespace {

// A cut end of the first or last leg's offset starts the chain's own run only where it lies at the distance from
// that leg: a piece of a corner's extension past the leg's end that keeps clear beyond another leg lies apart,
// its way back to its leg crossing the chain.
bool cut_on_leg(const Run &r, const Kept &x, int e, bool *on, int *rc) {
  const Clearing &cl = r.cl;
  const Stretch &s = cl.parts[x.stretch];
  double foot[2];
  const double g = cl.shapes[s.own].distance(x.p[e], foot, rc);
  *on = g <= cl.legs[s.own].dist + r.match;
  return *rc == 0;
}

// Whether a kept stretch runs along its leg's own offset for more than the match, not only along a corner's
// extension of it. A leg's far side round a fold is the offset only where it carries the offset round the fold.
bool on_own_offset(const Run &r, const Kept &x, bool *own, int *rc) {
  const Clearing &cl = r.cl;
  *own = false;
  const Stretch &st = cl.parts[x.stretch];
  if (st.own < 0 || st.bridge || st.fold) return true;
  const VOQbsp_curve *off = cl.legs[st.own].off;
  OwnedCurve flat;
  if (!(flat.cv = flat_copy(st.cv, rc))) return false;
  double u[2];
  for (int e = 0; e < 2; ++e) {
    double p[3], foot[3], gap = 0;
    BScveval_n(off, e ? end_of(off) : start_of(off), 0, p, rc);
    if (*rc != 0) return false;
    p[2] = 0.0;
    BSmdstptcv(flat.cv, p, &u[e], foot, &gap, rc);
    if (*rc != 0) return false;
  }
  const double lo = std::max(x.t[0], std::min(u[0], u[1])), hi = std::min(x.t[1], std::max(u[0], u[1]));
  if (!(hi > lo)) return true;
  double a[3], b[3];
  BScveval_n(st.cv, lo, 0, a, rc);
  if (*rc == 0) BScveval_n(st.cv, hi, 0, b, rc);
  if (*rc != 0) return false;
  *own = flat_gap(a, b) > r.match;
  return true;
}

// Whether a point of a kept stretch lies behind a leg of lines: beyond its band, and nearer by more than the match
// to a point inside the leg on the side away from the offset than to any other leg. Such a point lies on no
// offset of the chain to that side; its way round to the leg whose offset it follows crosses the chain. (A cut
// where the back edge of a band walls a stretch in lies on that edge.)
bool behind_a_leg(const Run &r, const Kept &x, bool *behind, int *rc) {
  const LegChain &c = r.c;
  const Clearing &cl = r.cl;
  const double match = r.match, dmin = r.dmin;
  *behind = false;
  const Stretch &st = cl.parts[x.stretch];
  const int mine = st.own >= 0 ? st.own : st.near[0] >= 0 ? st.near[0] : st.near[1];
  if (mine < 0) return true;
  for (int i = 0; i <= 32 && !*behind; ++i) {
    double p[3], foot[2] = {0, 0};
    BScveval_n(st.cv, x.t[0] + (x.t[1] - x.t[0]) * i / 32, 0, p, rc);
    if (*rc != 0) return false;
    // Every leg nearer than the stretch's own (or a neighbour's where it has none) is asked.
    const double bound = cl.shapes[mine].distance(p, foot, rc) + match;
    if (*rc != 0) return false;
    double back = INFINITY, other = INFINITY;
    for (const int k : cl.leg_boxes.near(p, p, bound - dmin)) {
      const Shape &sh = cl.shapes[k];
      const double g = sh.distance(p, foot, rc);
      if (*rc != 0) return false;
      // The leg's way at the foot: a line's own, an arc's square to its radius there in the sweep's sense.
      const double *a = sh.ends[0], *b = sh.ends[1], s = sh.sweep < 0 ? -1.0 : 1.0;
      const double tx = sh.kind == Piece::kArc ? -s * (foot[1] - sh.c[1]) : b[0] - a[0];
      const double ty = sh.kind == Piece::kArc ? s * (foot[0] - sh.c[0]) : b[1] - a[1];
      const double n[2] = {c.side * ty * c.normal[2], -c.side * tx * c.normal[2]};
      const bool inside = !(foot[0] == a[0] && foot[1] == a[1]) && !(foot[0] == b[0] && foot[1] == b[1]);
      const bool away = (p[0] - foot[0]) * n[0] + (p[1] - foot[1]) * n[1] < 0;
      if (sh.kind != Piece::kCurve && inside && away && g > sh.d + match) back = std::min(back, g);
      else other = std::min(other, g);
    }
    *behind = back < std::min(other, bound) - match;
  }
  return true;
}

// Whether the segment a b crosses leg k, a leg of lines (at a point strictly inside both).
bool crosses_leg(const Clearing &cl, int k, const double a[3], const double b[3]) {
  if (k < 0) return false;
  const Shape &sh = cl.shapes[k];
  if (sh.kind != Piece::kLines) return false;
  for (std::size_t i = 0; i + 3 < sh.pts.size(); i += 2) {
    const double *c = sh.pts.data() + i, *d = c + 2;
    const double s1 = orient(a, b, c), s2 = orient(a, b, d), s3 = orient(c, d, a), s4 = orient(c, d, b);
    if (((s1 > 0 && s2 < 0) || (s1 < 0 && s2 > 0)) && ((s3 > 0 && s4 < 0) || (s3 < 0 && s4 > 0))) return true;
  }
  return false;
}

// Whether kept stretch x lies along a corner's extension of its leg's offset (a mitre's, or the straight part that
// carries an arc's offset on) that reaches it only across the leg's own neighbour: from the end of the leg's own
// offset out to x, the extension passes over the leg before or after it. A leg shorter than the distance at a
// spike's tip has a mitre that runs out past the legs about the spike, over them to the far side of the chain;
// what it walls in there is open to the offset beside the chain, and a ring apart that runs along it is no edge of
// a room the chain walls in. A corner of a room turns away from the room, and its neighbours stay clear of the
// extension it reaches into the room by.
bool reached_across_chain(const Run &r, const Kept &x, bool *across, int *rc) {
  const Clearing &cl = r.cl;
  const Stretch &st = cl.parts[x.stretch];
  *across = false;
  if (st.own < 0 || st.bridge || st.fold || !cl.legs[st.own].off) return true;
  const VOQbsp_curve *off = cl.legs[st.own].off;
  for (int e = 0; e < 2 && !*across; ++e) {
    if (st.corner[e] < 0) continue;
    // Where the leg's own offset ends on that side, and the way it runs there; a straight part a mitre carried an
    // arc's offset on by starts there.
    double o[6];
    if (st.straight_on) {
      if (e == 0) continue;
      BScveval_n(st.cv, start_of(st.cv), 1, o, rc);
    } else {
      BScveval_n(off, e ? end_of(off) : start_of(off), 1, o, rc);
    }
    if (*rc != 0) return false;
    const double len = std::hypot(o[3], o[4]), sign = e ? 1.0 : -1.0;
    const bool past = len > 0 && sign * ((x.p[e][0] - o[0]) * o[3] + (x.p[e][1] - o[1]) * o[4]) / len > r.match;
    *across = past && (crosses_leg(cl, st.near[0], o, x.p[1 - e]) || crosses_leg(cl, st.near[1], o, x.p[1 - e]));
  }
  return true;
}

// Whether a kept stretch of a leg of lines faces the back of a neighbour it folds back over (behind_a_fold).
bool faces_a_neighbours_back(const Run &r, const Kept &x, bool *back, int *rc) {
  const Clearing &cl = r.cl;
  *back = false;
  const Stretch &st = cl.parts[x.stretch];
  const int own = st.own, nl = static_cast<int>(cl.legs.size());
  if (own < 0 || cl.shapes[own].kind != Piece::kLines) return true;
  const Shape &mine = cl.shapes[own];
  const std::size_t me = mine.pts.size() / 2;
  for (const int k : {own - 1, own + 1}) {
    if (k < 0 || k >= nl || cl.shapes[k].kind != Piece::kLines) continue;
    // The neighbour's segment at the shared corner, and the own leg's there.
    const Shape &sh = cl.shapes[k];
    const std::size_t m = sh.pts.size() / 2;
    if (m < 2 || me < 2) continue;
    const double *a = k < own ? sh.pts.data() + 2 * (m - 2) : sh.pts.data(), *b = a + 2;
    const double *p0 = k < own ? mine.pts.data() : mine.pts.data() + 2 * (me - 2), *p1 = p0 + 2;
    const double way[2] = {p1[0] - p0[0], p1[1] - p0[1]};
    for (int i = 0; i <= 16 && !*back; ++i) {
      double p[3];
      BScveval_n(st.cv, x.t[0] + (x.t[1] - x.t[0]) * i / 16, 0, p, rc);
      if (*rc != 0) return false;
      *back = behind_a_fold(a, b, k < own, way, r.c.side, r.c.normal[2], p);
    }
  }
  return true;
}

}  // namespace

// Runs followed from each kept stretch with nothing before it (any, on a closed chain), a cap left out where a
// run would begin or end on it. A run comes from the chain's start where it begins with the first leg's offset
// (cut there too, where a leg the chain crosses back over swallows its start) or round the start's cap (the start
// swallowed), and goes to its end likewise.
namespace {

// The sides of a closed chain of lines for points off it: a point lies on the chain's left where the chain winds
// about it counter-clockwise as a whole, or does not wind about it and runs clockwise. The segments are binned by the
// rows of y they span, so that each point asks those of its own row.
class RingSides {
 public:
  explicit RingSides(const Clearing &cl) {
    double lo = INFINITY, hi = -INFINITY;
    for (std::size_t k = 0; k < cl.legs.size(); ++k) {
      const PlanePoints &p = cl.shapes[k].pts;
      for (std::size_t i = 0; i + 3 < p.size(); i += 2) {
        seg_.push_back({p[i], p[i + 1], p[i + 2], p[i + 3]});
        area_ += p[i] * p[i + 3] - p[i + 2] * p[i + 1];
        lo = std::min({lo, p[i + 1], p[i + 3]}), hi = std::max({hi, p[i + 1], p[i + 3]});
      }
    }
    const std::size_t n = seg_.size();
    if (n == 0 || !(hi > lo)) return;
    // As many rows as keep the segments' entries about twice their count: rows of the height the segments span on
    // the whole, a row for each segment at the most.
    double spans = 0;
    for (const auto &g : seg_) spans += std::fabs(g[3] - g[1]);
    const double most = static_cast<double>(n) * (hi - lo) / std::max(spans, (hi - lo) / static_cast<double>(n));
    rows_ = std::max<std::size_t>(1, static_cast<std::size_t>(std::min(static_cast<double>(n), most)));
    y0_ = lo, step_ = (hi - lo) / static_cast<double>(rows_);
    bins_.assign(rows_, {});
    for (std::size_t s = 0; s < n; ++s) {
      const auto &g = seg_[s];
      const std::size_t a = row(std::min(g[1], g[3])), b = row(std::max(g[1], g[3]));
      for (std::size_t q = a; q <= b; ++q) bins_[q].push_back(s);
    }
  }
  // +1 left, -1 right, 0 where it cannot tell (no area, or p on a segment's level within its row's roundings).
  int side(const double p[2]) const {
    if (rows_ == 0 || !(area_ != 0) || !(p[1] >= y0_ && p[1] <= y0_ + step_ * static_cast<double>(rows_)))
      return rows_ == 0 || !(area_ != 0) ? 0 : area_ > 0 ? -1 : 1;
    int wind = 0;
    for (const std::size_t s : bins_[row(p[1])]) {
      const auto &g = seg_[s];
      // Upward crossings to the right of p count +1, downward -1; each segment holds its lower end, not its upper.
      const bool up = g[1] <= p[1] && g[3] > p[1], down = g[3] <= p[1] && g[1] > p[1];
      if (!up && !down) continue;
      const double c = (g[2] - g[0]) * (p[1] - g[1]) - (g[3] - g[1]) * (p[0] - g[0]);
      if (up && c > 0) ++wind;
      if (down && c < 0) --wind;
    }
    return (wind != 0) == (area_ > 0) ? 1 : -1;
  }

 private:
  std::size_t row(double y) const {
    const double q = std::floor((y - y0_) / step_);
    return q <= 0 ? 0 : std::min(rows_ - 1, static_cast<std::size_t>(q));
  }
  std::vector<std::array<double, 4>> seg_;
  std::vector<std::vector<std::size_t>> bins_;
  double area_ = 0, y0_ = 0, step_ = 1;
  std::size_t rows_ = 0;
};

// Whether y goes on from x as one leg's offset in parts does: from the part's end to the next part's start, uncut.
bool one_offset(const Clearing &cl, const Kept &x, const Kept &y) {
  const Stretch &a = cl.parts[x.stretch], &b = cl.parts[y.stretch];
  return !x.cut[1] && !y.cut[0] && y.stretch == x.stretch + 1 && a.own >= 0 && a.own == b.own &&
         (a.straight_on || b.straight_on);
}

}  // namespace

bool follow_runs(Run &r, int *rc) {
  const LegChain &c = r.c;
  const Clearing &cl = r.cl;
  std::vector<Kept> &kept = r.kept;
  const int nl = static_cast<int>(cl.legs.size()), nk = static_cast<int>(kept.size()), np = r.np;
  std::vector<int> &order = r.order;
  std::vector<std::vector<int>> runs;
  std::vector<char> at_end, ring;
  const auto on_cap = [&](const Kept &x, int e) {
    return cl.parts[x.stretch].bridge && cl.parts[x.stretch].near_end[0] == e;
  };
  // Whether a kept stretch starts (e 0) or ends (e 1) on the offset's own end: a run from there comes from the
  // chain's end, and one that begins round that end's cap instead lies beyond it.
  double own[2][6];
  bool has_own[2] = {false, false}, own_kept[2] = {false, false};
  for (int e = 0; e < 2; ++e) {
    has_own[e] = own_end(r, e, own[e], rc);
    if (*rc != 0) return false;
  }
  const auto at_own = [&](const Kept &x, int e) {
    return has_own[e] && !x.cut[e] && !cl.parts[x.stretch].bridge && flat_gap(x.p[e], own[e]) <= r.match;
  };
  for (const Kept &x : kept)
    for (int e = 0; e < 2; ++e) own_kept[e] = own_kept[e] || at_own(x, e);
  const double graze = graze_width(cl.margin, r.dmax);
  bool exact = true, lines_only = true;
  for (int k = 0; k < nl; ++k) {
    exact = exact && cl.shapes[k].kind != Piece::kCurve;
    lines_only = lines_only && cl.shapes[k].kind == Piece::kLines;
  }
  for (int pass = 0; pass < 2; ++pass)
    for (int k = 0; k < nk; ++k) {
      if (kept[k].used || (pass == 0 && kept[k].has_prev)) continue;
      std::vector<int> run;
      for (int q = k; q >= 0 && !kept[q].used; q = kept[q].next) kept[q].used = true, run.push_back(q);
      const Kept &first = kept[run.front()], &last = kept[run.back()];
      const bool rings = last.next == run.front();
      bool from_cut = false, to_cut = false;
      // A ring has no first stretch: where it passes the first leg's offset at a cut, that cut starts nothing.
      if (!c.closed && !rings && first.stretch == 0 && first.cut[0] && !grazing_piece(first, own_kept[0], graze) &&
          !cut_on_leg(r, first, 0, &from_cut, rc))
        return false;
      if (!c.closed && !rings && last.stretch == np - 1 && last.cut[1] && !grazing_piece(last, own_kept[1], graze) &&
          !cut_on_leg(r, last, 1, &to_cut, rc))
        return false;
      const bool ends = (on_cap(first, 0) && !own_kept[0]) || (first.stretch == 0 && (!first.cut[0] || from_cut)) ||
                        at_own(first, 0) || (on_cap(last, 1) && !own_kept[1]) ||
                        (last.stretch == np - 1 && (!last.cut[1] || to_cut)) || at_own(last, 1);
      // The far side of a fold is the offset only where it carries the offset round the fold, from a leg's own
      // offset on: a run of nothing else lies apart from the offset.
      bool fold_only = true;
      for (std::size_t q = 0; q < run.size() && fold_only; ++q) fold_only = cl.parts[kept[run[q]].stretch].fold;
      if (fold_only) continue;
      while (!run.empty() && cl.parts[kept[run.back()].stretch].bridge) run.pop_back();
      std::size_t lead = 0;
      while (lead < run.size() && cl.parts[kept[run[lead]].stretch].bridge) ++lead;
      run.erase(run.begin(), run.begin() + static_cast<std::ptrdiff_t>(lead));
      // An open chain's offset is what runs from its start and what runs to its end. A run apart along legs' own
      // offsets is kept as well where it edges a room the chain walls in (behind a mouth narrower than twice the
      // distance, between turns of a spiral that come nearer than that, or a pocket where it crosses itself): a
      // ring, with lines or arcs, or with lines an open stretch that other legs' bands cut off at both ends, as the
      // joins keep it. An open run apart that faces the back of a neighbour its leg folds back over is not: the
      // offset of a spike's or a hairpin's back leg, on its run's far side. With arcs an open run apart goes: an
      // arc's offset that runs on apart past a crossing of the chain lies on the far side of a leg. What runs along
      // corners' extensions alone is a mitre's tip beyond the chain. Straight corners extend a leg's offset towards
      // the connecting line past the leg's end, and a run apart that follows such an extension round beyond another
      // leg is no part of the offset: with them a run apart is kept only where no point of it lies behind a leg.
      bool own = false;
      if (!c.closed && !ends && (lines_only || (exact && rings)))
        for (std::size_t q = 0; q < run.size() && !own; ++q)
          if (!on_own_offset(r, kept[run[q]], &own, rc)) return false;
      for (std::size_t q = 0; q < run.size() && own && !rings; ++q) {
        bool back = false;
        if (!faces_a_neighbours_back(r, kept[run[q]], &back, rc)) return false;
        own = !back;
      }
      for (std::size_t q = 0; q < run.size() && own && c.option == 2; ++q) {
        bool behind = false;
        if (!behind_a_leg(r, kept[run[q]], &behind, rc)) return false;
        own = !behind;
      }
      for (std::size_t q = 0; q < run.size() && own; ++q) {
        bool across = false;
        if (!reached_across_chain(r, kept[run[q]], &across, rc)) return false;
        own = !across;
      }
      if (!run.empty()) runs.push_back(run), at_end.push_back(ends || own), ring.push_back(rings);
    }
  // An open chain's offset is what runs from the offset of its start or to that of its end, and the edges of the
  // rooms and pockets the chain walls in along legs' own offsets; what else keeps clear lies apart from it.
  if (!c.closed) {
    std::vector<std::vector<int>> ends;
    for (std::size_t q = 0; q < runs.size(); ++q)
      if (at_end[q]) ends.push_back(runs[q]);
    if (!ends.empty()) runs.swap(ends);
    double longest = 0;
    for (const std::vector<int> &run : runs) longest = std::max(longest, run_length(kept, run));
    std::vector<std::vector<int>> whole;
    for (const std::vector<int> &run : runs)
      if (!open_sliver(kept, run, longest, graze)) whole.push_back(run);
    runs.swap(whole);
  }
  // A closed chain's offset lies on one side of it, inside or out. Where a spike's tip pokes into the band about the
  // chain, the edge of the band on the other side runs round the tip on the offset side of its legs, and what of it
  // keeps clear of every band is an open run apart: a stretch of that other edge, no part of the offset.
  if (c.closed && lines_only) {
    const RingSides sides(cl);
    const double nz = c.normal[2] >= 0 ? 1.0 : -1.0;
    const int want = c.side * nz > 0 ? -1 : 1;
    std::vector<std::vector<int>> kept_runs;
    std::vector<char> kept_ring;
    for (std::size_t q = 0; q < runs.size(); ++q) {
      if (!ring[q]) {
        // The middle of the run's middle stretch, at the distance from the chain (an arc's chord may cut it).
        const Kept &mid = kept[runs[q][runs[q].size() / 2]];
        double at[3];
        BScveval_n(cl.parts[mid.stretch].cv, 0.5 * (mid.t[0] + mid.t[1]), 0, at, rc);
        if (*rc != 0) return false;
        if (sides.side(at) == -want) continue;
      }
      kept_runs.push_back(runs[q]), kept_ring.push_back(ring[q]);
    }
    if (!kept_runs.empty()) runs.swap(kept_runs), ring.swap(kept_ring);
  }
  // A closed chain's offset rings: beside a ring, a sliver is no part of it.
  if (c.closed && std::find(ring.begin(), ring.end(), 1) != ring.end()) {
    std::vector<std::vector<int>> kept_runs;
    for (std::size_t q = 0; q < runs.size(); ++q)
      if (!ring_sliver(kept, runs[q], ring[q], r.match)) kept_runs.push_back(runs[q]);
    runs.swap(kept_runs);
  }
  for (const std::vector<int> &run : runs) order.insert(order.end(), run.begin(), run.end());
  if (order.empty()) {
    *rc = BSRC_NO_JOIN;
    return false;
  }
  // A closed chain's offset that does not close on itself starts after its first joint, so that the break lies
  // between two of its pieces, where it is seen. An arc's offset and the straight run a mitre carried it on by are
  // one piece: the joint lies past both.
  if (!c.closed || kept[order.back()].next == order.front()) return true;
  std::size_t lead = 1;
  while (lead < order.size() && kept[order[lead - 1]].next == order[lead] &&
         one_offset(cl, kept[order[lead - 1]], kept[order[lead]]))
    ++lead;
  if (lead < order.size()) {
    std::rotate(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(lead), order.end());
    return true;
  }
  // One piece that does not close is handed back as its second half before its first, halved at the middle of its
  // parameters (one leg's offset in parts keeps the parameters of the whole).
  const std::size_t n = order.size();
  const double mid = 0.5 * (kept[order.front()].t[0] + kept[order.back()].t[1]);
  std::size_t q = 0;
  while (q + 1 < n && !(mid < kept[order[q]].t[1])) ++q;
  kept[order.back()].next = -1;
  std::vector<int> turned(order.begin() + static_cast<std::ptrdiff_t>(q), order.end());
  turned.insert(turned.end(), order.begin(), order.begin() + static_cast<std::ptrdiff_t>(q));
  if (mid > kept[order[q]].t[0]) {
    Kept half = kept[order[q]];
    half.t[1] = mid, half.cut[1] = false;
    BScveval_n(cl.parts[half.stretch].cv, mid, 0, half.p[1], rc);
    if (*rc != 0) return false;
    Kept &rest = kept[order[q]];
    rest.t[0] = mid, rest.cut[0] = false;
    for (int e = 0; e < 3; ++e) rest.p[0][e] = half.p[1][e];
    half.next = order[q];
    const int at = static_cast<int>(kept.size());
    if (q > 0) kept[order[q - 1]].next = at;
    turned.push_back(at);
    kept.push_back(half);
  }
  order.swap(turned);
  return true;
}

namespace {

// The parts, in order, each starting where the one before ends, joined end to start into one new record (the parts
// are released) by join_pairwise, so that no part's share of the parameter shrinks with the parts that follow it; the
// parts' boundaries are not carried over. A part not clamped at both ends (or periodic) is clamped in place first, as
// a join would clamp it, so that its end poles are its ends: joined one at a time instead, each join would copy all
// that the ones before it made, and a run of such parts would cost the square of its length.
VOQbsp_curve *join_all(std::vector<VOQbsp_curve *> *parts, int *rc) {
  std::vector<VOQbsp_curve *> &ps = *parts;
  if (ps.size() == 1) {
    VOQbsp_curve *one = ps[0];
    ps.clear();
    return one;
  }
  for (VOQbsp_curve *p : ps) {
    const int o = p->order, n = p->num_poles;
    bool clamped = !p->periodic && p->num_boundaries == 0;
    for (int i = 1; i < o && clamped; ++i) clamped = p->knots[i] == p->knots[0] && p->knots[n + i] == p->knots[n];
    if (clamped || *rc != 0) continue;
    BScnvtomkt(rc, p);
  }
  if (*rc != 0) {
    for (VOQbsp_curve *&p : ps) release(p);
    ps.clear();
    return nullptr;
  }
  // join_pairwise raises a segment among arcs where it writes it, as the joins of round corners need.
  OwnedCurve all;
  if (!(all.cv = join_pairwise(&ps, rc))) return nullptr;
  bsknots::flag_planar(all.cv, rc);
  return *rc == 0 ? std::exchange(all.cv, nullptr) : nullptr;
}

// The poles of a line that runs round the circle about V of radius d, each pole on it, with as many more poles
// between them on the circle as keep every segment's middle within `dip` of the circle: a chord across a turn of
// theta passes d (1 - cos(theta / 2)) = 2 d sin^2(theta / 4) inside it. Such a line stands for the arc and must keep
// the distance as the arc does; the count of poles goes with the turn, not with the chain.
void follow_circle(const double V[3], double d, double dip, std::vector<std::array<double, 3>> *line) {
  const double most = 4 * std::asin(std::sqrt(std::min(1.0, 0.5 * dip / d)));
  std::vector<std::array<double, 3>> out{line->front()};
  for (std::size_t k = 1; k < line->size(); ++k) {
    const auto &a = (*line)[k - 1], &b = (*line)[k];
    const double ua[2] = {a[0] - V[0], a[1] - V[1]}, ub[2] = {b[0] - V[0], b[1] - V[1]};
    const double turn = std::atan2(ua[0] * ub[1] - ua[1] * ub[0], ua[0] * ub[0] + ua[1] * ub[1]);
    const double from = std::atan2(ua[1], ua[0]);
    const int parts = most > 0 ? static_cast<int>(std::min(1e6, std::ceil(std::fabs(turn) / most))) : 1;
    for (int i = 1; i < parts; ++i) {
      const double w = from + turn * i / parts;
      out.push_back({V[0] + d * std::cos(w), V[1] + d * std::sin(w), a[2]});
    }
    out.push_back(b);
  }
  line->swap(out);
}

// The connecting line that stands for a corner's circle (centre V, radius d) kept from P to Q, less than a half turn,
// X a point of it: the poles in *line. A connecting line turns the corner that the pieces it joins turn, from where the
// circle runs along the one before (direction tb, NULL where none ends at P) to where it runs along the one after (ta
// at Q). Where those pieces are the corner's own legs' offsets they end there, and the line is the chord. Where the
// circle was cut short by a band instead and the corner stands off the piece's line by no more than the jitter of a
// digitised corner (ten offset tolerances, below a distance of 1 scaled with it: the tip of a hair too short for its
// own legs' offsets to show beside their neighbours'), the line runs on from the cut to that point, so that the tip
// stands off the offset as far as it stands off the chain, as the corner it makes with the piece would. Farther off,
// the legs that gave way are legs of their own, and the chord across what is kept of the circle stays. Within a tenth
// of that tolerance of the chord, those points change nothing. A line that runs on round the tip is no chord cutting
// the corner but the tip's own round end: it follows the circle closely enough to keep the distance, as the legs
// about the tip given a round end would.
void connecting_poles(const double V[3], double d, const double P[3], const double Q[3], const double X[3],
                      const double *tb, const double *ta, std::vector<std::array<double, 3>> *line) {
  line->assign({{P[0], P[1], P[2]}});
  const auto cross = [](const double a[2], const double b[2]) { return a[0] * b[1] - a[1] * b[0]; };
  const double p[2] = {P[0] - V[0], P[1] - V[1]}, q[2] = {Q[0] - V[0], Q[1] - V[1]};
  const double chord[2] = {Q[0] - P[0], Q[1] - P[1]}, cl = std::hypot(chord[0], chord[1]);
  // The side of the chord away from V, where the circle's shorter way from P to Q runs; X must lie there, clear of
  // the chord's roundings, else what was kept is not told apart from the longer way and the chord stays.
  const double x[2] = {X[0] - P[0], X[1] - P[1]}, v[2] = {-p[0], -p[1]};
  const double away = cross(chord, v) > 0 ? -1.0 : 1.0;
  // Below a distance of 1, what a line's offset may stray by shrinks with the distance, as its exact offset keeps it.
  const double tol = BStoltab[bstol::offset_tol] * std::min(1.0, d), least = 0.1 * tol, jitter = 10 * tol;
  if (!(cl > 0 && away * cross(chord, x) / cl > BStoltab[bstol::dist_tol])) {
    line->push_back({Q[0], Q[1], Q[2]});
    return;
  }
  // The circle's sense from P to Q the shorter way; angles about V from P in it.
  const double sense = cross(p, q) > 0 ? 1.0 : -1.0;
  const auto from_p = [&](const double w[2]) { return sense * std::atan2(cross(p, w), p[0] * w[0] + p[1] * w[1]); };
  const double sweep = from_p(q);
  double last_angle = 0;
  for (const double *t : {tb, ta}) {
    const double tl = t ? std::hypot(t[0], t[1]) : 0.0;
    if (!(tl > 0)) continue;
    // Where the circle, travelled in its sense, runs along t: t turned a quarter against that sense.
    const double n[2] = {sense * t[1] / tl, -sense * t[0] / tl};
    const double T[3] = {V[0] + d * n[0], V[1] + d * n[1], P[2]};
    const double a = from_p(n), w[2] = {T[0] - P[0], T[1] - P[1]};
    const double off = away * cross(chord, w) / cl;
    // How far the corner stands off the piece's line, outwards: its tip's reach past the piece's offset.
    const double *E = t == tb ? P : Q, stands_off = d + (V[0] - E[0]) * n[0] + (V[1] - E[1]) * n[1];
    if (!(a > last_angle && a < sweep && off > least && stands_off <= jitter)) continue;
    const auto &b = line->back();
    if (std::hypot(T[0] - b[0], T[1] - b[1]) > BStoltab[bstol::dist_tol]) line->push_back({T[0], T[1], T[2]});
    last_angle = a;
  }
  line->push_back({Q[0], Q[1], Q[2]});
  if (line->size() > 2) follow_circle(V, d, 0.5 * tol, line);
}

}  // namespace

// The pieces: a stretch that follows another starts exactly where that one ends, and the stretches of one
// component's offset that follow each other (a polyline's legs and their corners) are one piece again.
void hand_out(Run &r, int room, int *m, VOQbsp_curve **out, int *tags, double *odist, int *rc) {
  const LegChain &c = r.c;
  const Clearing &cl = r.cl;
  const std::vector<Kept> &kept = r.kept;
  const std::vector<int> &order = r.order;
  const double match = r.match;
  const auto follows = [&](std::size_t q) { return q > 0 && kept[order[q - 1]].next == order[q]; };
  const auto owner = [&](std::size_t q) { return cl.parts[kept[order[q]].stretch].parent; };
  // More pieces than the caller has room for (a folded chain whose offset passes its legs twice, or runs round both
  // ends of an open chain where they lie together): the pieces no component owns that follow each other, such as
  // the two caps, are joined into one, and then such a piece into the one it follows, as a polyline's corners are
  // into its legs' piece, and last any piece into the one it follows, as far as that makes them fit. The room is
  // the caller's count of components, not of legs: an offset that weaves between a polyline's components more often
  // than that is still one run, as the same legs given apart answer it, and is handed out so.
  std::vector<char> onto_last(order.size(), 0);
  const auto same_owner = [&](std::size_t q) { return follows(q) && owner(q) >= 0 && owner(q - 1) == owner(q); };
  int count = 0;
  for (std::size_t q = 0; q < order.size(); ++q) count += !same_owner(q);
  for (std::size_t q = 1; q < order.size() && count > room; ++q)
    if (follows(q) && owner(q) < 0 && owner(q - 1) < 0) onto_last[q] = 1, --count;
  for (std::size_t q = 1; q < order.size() && count > room; ++q)
    if (follows(q) && owner(q) < 0 && !onto_last[q]) onto_last[q] = 1, --count;
  for (std::size_t q = 1; q < order.size() && count > room; ++q)
    if (follows(q) && !onto_last[q] && !same_owner(q)) onto_last[q] = 1, --count;
  // A kept stretch whose two ends lie within their parameters' tolerances of each other (where the crossings that
  // cut it fall together on a tiny chain) is one point: it is passed over, and what follows it follows the last
  // stretch made, where that one ends.
  std::size_t last_made = 0;
  bool open_end = false;  // the last piece made ends where the stretch before the current one ends
  // The parts that go on the last piece handed out, joined onto it all at once when the next piece begins.
  struct Tail {
    std::vector<VOQbsp_curve *> parts;
    ~Tail() {
      for (VOQbsp_curve *&p : parts) release(p);
    }
  } tail;
  const auto flush = [&] {
    if (tail.parts.empty() || *rc != 0) return *rc == 0;
    // The tail holds the last piece from here until the joined one takes its place.
    tail.parts.insert(tail.parts.begin(), out[*m - 1]);
    out[*m - 1] = nullptr;
    out[*m - 1] = join_all(&tail.parts, rc);
    if (!out[*m - 1]) --*m;
    return *rc == 0;
  };
  // A stretch kept whole, and only once, is handed out as its own record rather than as a copy: nothing reads
  // the stretches after this.
  std::vector<int> uses(cl.parts.size(), 0);
  for (const int q : order) ++uses[static_cast<std::size_t>(kept[q].stretch)];
  // The connecting line for the corner's circle kept from the start of kept[order[first]] to chord_end, the end of
  // kept[order[last]]; linked: the piece before ends where it starts.
  std::vector<std::array<double, 3>> poles;
  const auto chord_line = [&](std::size_t first, std::size_t last, bool linked, const double *chord_end) {
    const Kept &x = kept[order[first]], &z = kept[order[last]];
    const Stretch &s = cl.parts[x.stretch];
    if (!(x.cut[0] || z.cut[1]) || s.near[0] < 0 || !s.cv) return segment(x.p[0], chord_end, rc);
    double V[3], X[3], v[6], tb[3], ta[3];
    const VOQbsp_curve *leg = cl.legs[s.near[0]].cv;
    pole_point(leg, s.near_end[0] ? leg->num_poles - 1 : 0, V);
    const Kept &mid = kept[order[(first + last) / 2]];
    BScveval_n(cl.parts[mid.stretch].cv, 0.5 * (mid.t[0] + mid.t[1]), 0, X, rc);
    // The pieces it joins: the one made last where this one goes on from it, and the kept stretch next.
    const VOQbsp_curve *before = !linked ? nullptr : tail.parts.empty() ? out[*m - 1] : tail.parts.back();
    bool has_tb = false, has_ta = false;
    if (*rc == 0 && before) has_tb = flat_end(before, true, v, tb, rc);
    if (*rc == 0 && last + 1 < order.size() && follows(last + 1)) {
      const Kept &y = kept[order[last + 1]];
      const Stretch &t = cl.parts[y.stretch];
      if (t.cv && !t.chord) {
        BScveval_n(t.cv, y.t[0], 1, v, rc);
        for (int c = 0; c < 3; ++c) ta[c] = v[3 + c];
        has_ta = *rc == 0;
      }
    }
    if (*rc != 0) return static_cast<VOQbsp_curve *>(nullptr);
    // A circle of the corner's distance about its point: else (distances that differ) the chord.
    const double d = s.dist, on = std::max(match, 1e-12 * cl.scale);
    if (!(std::fabs(flat_gap(x.p[0], V) - d) <= on && std::fabs(flat_gap(chord_end, V) - d) <= on))
      return segment(x.p[0], chord_end, rc);
    connecting_poles(V, d, x.p[0], chord_end, X, has_tb ? tb : nullptr, has_ta ? ta : nullptr, &poles);
    if (poles.size() == 2) return segment(x.p[0], chord_end, rc);
    VOQbsp_curve *c = new_polyline(static_cast<int>(poles.size()), rc);
    if (c)
      for (std::size_t k = 0; k < poles.size(); ++k) set_pole(c, static_cast<int>(k), poles[k].data());
    return c;
  };
  for (std::size_t q = 0; q < order.size(); ++q) {
    const Kept &x = kept[order[q]];
    const Stretch &s = cl.parts[x.stretch];
    const bool linked = follows(q) && open_end;
    // A connecting line stands for the whole of a corner's circle that is kept in one run, in however many parts the
    // circle was laid out.
    const double *chord_end = x.p[1];
    const std::size_t first = q;
    while (s.chord && q + 1 < order.size() && follows(q + 1)) {
      const Stretch &t = cl.parts[kept[order[q + 1]].stretch];
      if (!t.chord || s.near[0] < 0 || t.near[0] != s.near[0] || t.near[1] != s.near[1]) break;
      chord_end = kept[order[++q]].p[1];
    }
    OwnedCurve made;
    bool point = false;
    if (!s.chord && !s.borrowed && uses[static_cast<std::size_t>(x.stretch)] == 1 && s.cv && s.cv->num_boundaries == 0 &&
        !s.cv->bdrys && x.t[0] <= start_of(s.cv) && x.t[1] >= end_of(s.cv) && !bstest::slow_roads())
      std::swap(made.cv, r.cl.parts[x.stretch].cv);
    else if (s.chord && x.p[0][0] == chord_end[0] && x.p[0][1] == chord_end[1])
      point = true;  // a connecting line a graze shrank to its start
    else
      made.cv = s.chord ? chord_line(first, q, linked, chord_end) : part_curve(s.cv, x.t[0], x.t[1], &point, rc);
    if (point) {
      open_end = linked;
      continue;
    }
    if (!made.cv) return;
    open_end = true;
    const std::size_t before = last_made;
    last_made = q;
    if (linked) {
      const VOQbsp_curve *prev = tail.parts.empty() ? out[*m - 1] : tail.parts.back();
      double e[3], s0[3];
      pole_point(prev, prev->num_poles - 1, e);
      pole_point(made.cv, 0, s0);
      if (flat_gap(e, s0) <= match) set_pole(made.cv, 0, e);
      // A part that does not start where the piece ends (farther than a join bridges) begins a piece of its own,
      // as the same legs given apart would: the offset falls apart there.
      pole_point(made.cv, 0, s0);
      double w[3] = {0, 0, 0};
      for (int c = 0; c < 3; ++c) w[c] = e[c] - s0[c];
      const bool meets = w[0] * w[0] + w[1] * w[1] + w[2] * w[2] <= 100 * BStoltab[bstol::dist_sqtol];
      if (meets && ((s.parent >= 0 && owner(before) == s.parent) || onto_last[first])) {
        tail.parts.push_back(made.cv), made.cv = nullptr;
        continue;
      }
    }
    if (!flush()) return;
    if (*m >= room) {
      // An offset that falls apart anyway is reported so, whatever of it does not fit left out.
      bool broken = c.closed && kept[order.back()].next != order.front();
      for (std::size_t r = 0; r + 1 < order.size(); ++r) broken = broken || kept[order[r]].next != order[r + 1];
      *rc = broken ? 47 : BSRC_OUT_OF_RANGE;
      return;
    }
    // A connecting line that runs on round a hair's tip has more than one segment: it is handed out as the
    // corner-join polyline, so that a caller reading the tag as a single line is not misled.
    const int tag = s.chord && made.cv->num_poles > 2 ? BSJOIN_POLYLINE : s.tag;
    out[*m] = made.cv, made.cv = nullptr;
    tags[*m] = s.parent >= 0 ? c.num[s.parent] : tag, odist[*m] = s.dist;
    ++*m;
  }
  if (!flush()) return;
  if (*m == 0) {
    *rc = BSRC_NO_JOIN;
    return;
  }
  // A closed chain's last piece ends where its first starts.
  if (c.closed && *m > 1 && kept[order.back()].next == order.front()) {
    double e[3], s0[3];
    pole_point(out[*m - 1], out[*m - 1]->num_poles - 1, e);
    pole_point(out[0], 0, s0);
    if (flat_gap(e, s0) <= match) set_pole(out[*m - 1], out[*m - 1]->num_poles - 1, s0);
  }
}

}  // namespace bsoffset::clearance
