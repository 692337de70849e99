// The clearing's cuts in closed form: a polyline stretch (a line leg's offset, a mitre's extension, a square tip)
// segment by segment, and an arc stretch (an arc leg's offset, a round corner, an open chain's cap), against the
// bands of segment legs and the corners' fills, where the probes and the bisection of clearance_cuts.cpp would only
// close in on the same crossings. A band's or a fill's edge that runs along another stretch (a leg's offset, the
// join or cap about a leg's end) cuts where the two stretches cross, that crossing computed once from the pair, two
// lines, a line and a circle or two circles, so that the two kept stretches it ends meet in one point. The bands of
// other legs are still probed, and what the stretch keeps is what neither takes.
#include <algorithm>
#include <array>
#include <cmath>
#include <utility>
#include <vector>

#include "bspline/core/test_support.h"
#include "bspline/offset.h"
#include "bspline/offset/clearance/clearance_internal.h"
#include "bspline/offset/offset_internal.h"

namespace bsoffset::clearance {

namespace {

using Inside = Clearing::Inside;

// Whether a segment of middle m and half length h keeps farther than the leg's distance and `more` from the leg:
// their middles lie farther apart than that and both half lengths, by more than the roundings of the measures
// that would otherwise tell.
bool apart(const double m[2], double h, const Clearing::SegLeg &g, double more) {
  const double dx = m[0] - g.m[0], dy = m[1] - g.m[1], r = (g.d + more + h + g.half) * (1 + 1e-9);
  return dx * dx + dy * dy > r * r;
}

// The same from the segment's middle and the leg's nearest point to it, for what the middles leave: the segment keeps
// farther than the distance and `more` where its middle lies farther from the leg than that and its half length, by
// more than the roundings of this measure and of the segments' own nearest points (slack: those of the coordinates
// about them), which then tell the same at several times the cost.
bool beyond(const double m[2], double h, const Clearing::SegLeg &g, double more, double slack) {
  const double r = (g.d + more + h) * (1 + 1e-9) + slack;
  return seg_point2(m, g.p, g.q) > r * r;
}

// Where k lies in the ascending list, or -1.
int in_list(const std::vector<int> &list, int k) {
  return k >= 0 && std::binary_search(list.begin(), list.end(), k) ? k : -1;
}

bool segment_leg(const Shape &sh) { return sh.kind == Piece::kLines && sh.pts.size() == 4; }
// Whether the closed forms take a leg's band: a segment's or an arc's.
bool closed_form_leg(const Shape &sh) { return segment_leg(sh) || sh.kind == Piece::kArc; }

// The parts of stretch i inside the bands of the legs near it other than lines and arcs, by probing them alone; a
// chain of lines and arcs alone looks nothing more up for them.
bool probe_rest(const Clearing &cl, int i, const Clearing::Around &around, double t0, double t1,
                std::vector<Inside> *ins, int *rc) {
  const Stretch &s = cl.parts[i];
  if (!cl.curves || std::all_of(around.legs.begin(), around.legs.end(), [&](int k) {
        return k == s.own || !cl.legs[k].off || closed_form_leg(cl.shapes[k]);
      }))
    return true;
  const Clearing::Near near = cl.near_of(s, around.narrow ? cl.around(i, i + 1) : around);
  Clearing::Near rest;
  rest.s = near.s, rest.cap = near.cap, rest.margin = near.margin;
  for (const int k : near.legs)
    if (!closed_form_leg(cl.shapes[k])) rest.legs.push_back(k);
  if (rest.legs.empty()) return true;
  std::vector<Clearing::Cut> at;
  bool clear0 = true;
  cl.probe_cuts(rest, &at, &clear0, rc);
  if (*rc != 0) return false;
  bool in = !clear0;
  Inside part;
  part.lo.t = t0, part.deep = true;
  for (const Clearing::Cut &c : at) {
    if (in) part.hi = c, ins->push_back(part);
    in = !in, part.lo = c;
  }
  if (in) part.hi.t = t1, ins->push_back(part);
  return true;
}

// The cuts the parts leave: one that nowhere lies deeper than the margin runs along its band's or fill's edge, and
// is kept, however deep a part beside it lies (it takes only what it holds); the others, in order along the
// stretch, those that overlap or touch made one, in place.
void settle(std::vector<Inside> *parts, double t0, double t1, std::vector<Clearing::Cut> *cuts, bool *start_clear) {
  std::vector<Inside> &ins = *parts;
  std::sort(ins.begin(), ins.end(), [](const Inside &x, const Inside &y) { return x.lo.t < y.lo.t; });
  std::size_t kept_parts = 0;
  for (std::size_t q = 0; q < ins.size(); ++q) {
    const Inside &x = ins[q];
    if (!x.deep) continue;
    if (kept_parts > 0 && x.lo.t <= ins[kept_parts - 1].hi.t) {
      Inside &m = ins[kept_parts - 1];
      if (x.hi.t > m.hi.t) m.hi = x.hi;
      continue;
    }
    ins[kept_parts++] = x;
  }
  ins.resize(kept_parts);
  *start_clear = true;
  for (const Inside &x : ins) {
    if (x.lo.t > t0) {
      cuts->push_back(x.lo);
    } else {
      *start_clear = false;
    }
    if (x.hi.t < t1) cuts->push_back(x.hi);
  }
}

// The cuts of stretch i from its parts: a band or a fill that holds it deeply whole settles it; else the bands of
// the legs the closed forms do not take are probed, and the parts settled.
void conclude(const Clearing &cl, int i, const Clearing::Around &around, bool whole, double t0, double t1,
              std::vector<Inside> *ins, std::vector<Clearing::Cut> *cuts, bool *start_clear, int *rc) {
  if (whole) {
    ins->clear();
    Inside all;
    all.lo.t = t0, all.hi.t = t1, all.deep = true;
    ins->push_back(all);
  } else if (!probe_rest(cl, i, around, t0, t1, ins, rc)) {
    return;
  }
  settle(ins, t0, t1, cuts, start_clear);
}

// Positions along an arc stretch, in (0, full), where its circle meets a line or a circle, and the parts between
// them, each inside or outside all along: at most two crossings with each of the band's six edges, or each of a
// fill's sides.
struct Angles {
  std::vector<std::pair<double, int>> &at;  // the clearing's, reused from one stretch to the next
  const ArcCurve *ac = nullptr;
  double full = 0;
  int edge = -1;  // what the edges added next are: which of the band's partners runs along them (-1: none), or which
                  // of a fill's sides (3 + e)
  explicit Angles(std::vector<std::pair<double, int>> &room) : at(room) {}
  void start(const ArcCurve &a) { ac = &a, full = a.full, edge = -1, at.assign(1, {0.0, -1}); }
  void add(double vx, double vy) {
    const double phi = ac->position_of(vx, vy);
    if (phi > 0 && phi < full) at.push_back({phi, edge});
  }
  // The line n x = n p + h (n of unit length).
  void line(const double p[2], const double nrm[2], double h) {
    const Arc &c = ac->arc;
    const double g = nrm[0] * (p[0] - c.c[0]) + nrm[1] * (p[1] - c.c[1]) + h, ag = std::fabs(g);
    if (!(ag < c.r)) return;
    const double half = std::sqrt((c.r - ag) * (c.r + ag));
    for (const double sgn : {-1.0, 1.0}) add(nrm[0] * g - sgn * half * nrm[1], nrm[1] * g + sgn * half * nrm[0]);
  }
  // The circle about p of radius d.
  void circle(const double p[2], double d) {
    const Arc &c = ac->arc;
    const double ex = p[0] - c.c[0], ey = p[1] - c.c[1], rho = std::hypot(ex, ey);
    if (!(rho > 0) || !(rho < c.r + d) || !(rho > std::fabs(c.r - d))) return;
    const double l = ((c.r - d) * (c.r + d) + rho * rho) / (2 * rho), h = std::sqrt(std::max(0.0, (c.r - l) * (c.r + l)));
    for (const double sgn : {-1.0, 1.0}) add((l * ex - sgn * h * ey) / rho, (l * ey + sgn * h * ex) / rho);
  }
  // The crossings in order, with the arc's end last.
  void finish() {
    std::sort(at.begin() + 1, at.end(), [](const auto &x, const auto &y) { return x.first < y.first; });
    at.push_back({full, -1});
  }
};


// How a stretch sees a leg's band through the ends they share: as line_in_band takes it.
int shared_ends(const Stretch &s, int k) {
  int shared = -1;
  for (int e = 0; e < 2; ++e)
    if (s.near[e] == k) shared = shared < 0 || shared == s.near_end[e] ? s.near_end[e] : 2;
  return shared;
}

// The band of an arc leg as line_in_band takes a segment's: the annular sector within its distance of the arc
// (the points whose nearest point of the circle lies on the arc), and the discs about the ends it does not share
// with the stretch, where the offset turns about the corner; its edges are two circles about the centre, the
// ends' circles and the lines from the centre through the ends. out: at each end, the arc's direction on beyond it.
struct ArcBand {
  const Shape &sh;
  int shared;
  double out[2][2];
  ArcBand(const Shape &leg, int sh_ends) : sh(leg), shared(sh_ends) {
    const double turn = leg.sweep < 0 ? -1.0 : 1.0;
    for (int e = 0; e < 2; ++e) {
      const double ux = (leg.ends[e][0] - leg.c[0]) / leg.r, uy = (leg.ends[e][1] - leg.c[1]) / leg.r;
      const double way = e ? turn : -turn;
      out[e][0] = -way * uy, out[e][1] = way * ux;
    }
  }
  // How far x lies from the band's arc and the ends it does not share (INFINITY: from none of them).
  double gap(const double x[2]) const {
    double g = INFINITY;
    if (sh.within(x)) g = std::fabs(Arc::norm(x[0] - sh.c[0], x[1] - sh.c[1]) - sh.r);
    for (int e = 0; e < 2; ++e)
      if (shared != e && shared != 2) g = std::min(g, Arc::norm(x[0] - sh.ends[e][0], x[1] - sh.ends[e][1]));
    return g;
  }
  bool in(const double x[2]) const { return gap(x) < sh.d; }
  double depth(const double x[2]) const { return sh.d - gap(x); }
};

}  // namespace

bool Clearing::exact_stretch(const Stretch &s) {
  const VOQbsp_curve *cv = s.cv;
  if (bstest::slow_roads() || cv->order != 2 || cv->rational || cv->num_poles < 2 || cv->periodic) return false;
  const int n = cv->num_poles;
  return cv->knots[0] == cv->knots[1] && cv->knots[n] == cv->knots[n + 1];
}

// Where span `span` of stretch i meets, at x (found from a band's or a fill's edge, f along the span), a span of
// one of the partners that runs along that edge: the crossing of the two spans' lines, computed from the pair in
// one order whichever of the two asks, to x and f. False (nothing changed) where no partner's line passes through
// x within the roundings, or their crossing lies off the span or apart from x.
namespace {

// Whether span sp of the line stretch pc (its ends to c and d) passes x within `on`, beside it or a little past its
// ends.
bool span_passes(const VOQbsp_curve *pc, int sp, const double x[2], double on, double c[3], double d[3]) {
  pole_point(pc, sp, c), pole_point(pc, sp + 1, d);
  const double dx = d[0] - c[0], dy = d[1] - c[1], l2 = dx * dx + dy * dy, len = std::sqrt(l2);
  if (!(len > 0)) return false;
  const double off = std::fabs((x[0] - c[0]) * dy - (x[1] - c[1]) * dx) / len;
  const double along = ((x[0] - c[0]) * dx + (x[1] - c[1]) * dy) / l2, slack = on / len;
  return off <= on && along >= -slack && along <= 1 + slack;
}

}  // namespace

bool Clearing::shared_cross(int i, int span, const int *partners, std::size_t count, double x[2], double *f) const {
  const VOQbsp_curve *cv = parts[i].cv;
  double a[3], b[3];
  pole_point(cv, span, a), pole_point(cv, span + 1, b);
  const double on = along_line();
  for (std::size_t q = 0; q < count; ++q) {
    const int j = partners[q];
    if (j < 0 || j == i || !exact_stretch(parts[j])) continue;
    const VOQbsp_curve *pc = parts[j].cv;
    for (int sp = 0; sp + 1 < pc->num_poles; ++sp) {
      double c[3], d[3];
      if (!span_passes(pc, sp, x, on, c, d)) continue;
      const double dx = d[0] - c[0], dy = d[1] - c[1];
      double g = 0, y[2];
      if (i < j) {
        if (!line_cross(a, b, c, d, &g)) continue;
        y[0] = a[0] + g * (b[0] - a[0]), y[1] = a[1] + g * (b[1] - a[1]);
      } else {
        if (!line_cross(c, d, a, b, &g)) continue;
        y[0] = c[0] + g * dx, y[1] = c[1] + g * dy;
      }
      const double ex = b[0] - a[0], ey = b[1] - a[1];
      const double h = ((y[0] - a[0]) * ex + (y[1] - a[1]) * ey) / (ex * ex + ey * ey);
      if (!(h > 0 && h < 1 && std::hypot(y[0] - x[0], y[1] - x[1]) <= BStoltab[bstol::dist_tol])) continue;
      x[0] = y[0], x[1] = y[1], *f = h;
      return true;
    }
  }
  return false;
}

const Arc *Clearing::circle_of(int j) const {
  if (j < 0 || bstest::slow_roads()) return nullptr;
  if (circle_at_[j] == kNotLooked) {
    ArcCurve ac;
    circle_at_[j] = kNoCircle;
    if (!exact_stretch(parts[j]) && ac.make(parts[j].cv, margin)) note_circle(j, ac.arc);
  }
  return circle_at_[j] >= 0 ? &circles_[circle_at_[j]] : nullptr;
}

bool Clearing::shared_point(int i, const double *a, const double *b, const Arc *own, const int *partners,
                            std::size_t count, double x[2], const double *from, const double *to) const {
  const double on = 64 * margin, tol = BStoltab[bstol::dist_tol];
  for (std::size_t q = 0; q < count; ++q) {
    const int j = partners[q];
    if (j < 0 || j == i) continue;
    // Nothing of the partner comes near x outside the box of its poles (weights positive).
    {
      const VOQbsp_curve *pc = parts[j].cv;
      double lo[2] = {INFINITY, INFINITY}, hi[2] = {-INFINITY, -INFINITY}, p[3];
      for (int k = 0; k < pc->num_poles; ++k) {
        pole_point(pc, k, p);
        for (int e = 0; e < 2; ++e) lo[e] = std::min(lo[e], p[e]), hi[e] = std::max(hi[e], p[e]);
      }
      if (!(x[0] >= lo[0] - on && x[0] <= hi[0] + on && x[1] >= lo[1] - on && x[1] <= hi[1] + on)) continue;
    }
    double y[2], near[2] = {x[0], x[1]}, reach = tol;
    bool met = false;
    if (exact_stretch(parts[j])) {
      // A line stretch and an arc: from the line's span through x and the arc's circle. Two lines are
      // shared_cross's.
      if (!own) continue;
      const VOQbsp_curve *pc = parts[j].cv;
      for (int sp = 0; sp + 1 < pc->num_poles && !met; ++sp) {
        double c[3], d[3];
        if (span_passes(pc, sp, x, along_line(), c, d)) met = line_circle_point(c, d, own->c, own->r, x, y);
      }
    } else if (const Arc *o = circle_of(j)) {
      const auto off = [&](const double *z) { return std::fabs(Arc::norm(z[0] - o->c[0], z[1] - o->c[1]) - o->r); };
      if (from && to && off(from) <= on && off(to) <= on) {
        // A chord of the partner's circle: of the two crossings, the one on the chord's arc lies nearer to that
        // arc's middle (along the circle, the nearer the closer), within the chord's half from it.
        const double mx = 0.5 * (from[0] + to[0]) - o->c[0], my = 0.5 * (from[1] + to[1]) - o->c[1];
        const double ml = Arc::norm(mx, my);
        if (!(ml > 0)) continue;
        near[0] = o->c[0] + o->r * mx / ml, near[1] = o->c[1] + o->r * my / ml;
        reach = std::hypot(from[0] - near[0], from[1] - near[1]) * (1 + 1e-9) + on;
      } else if (!(off(x) <= on)) {
        // On the partner's circle (where not on its arc, the crossing computed from the pair is where x lies all
        // the same).
        continue;
      }
      // Two circles in the order of their stretches.
      if (own)
        met = i < j ? circles_point(own->c, own->r, o->c, o->r, near, y)
                    : circles_point(o->c, o->r, own->c, own->r, near, y);
      else
        met = line_circle_point(a, b, o->c, o->r, near, y);
    }
    if (met && std::hypot(y[0] - near[0], y[1] - near[1]) <= reach) {
      x[0] = y[0], x[1] = y[1];
      return true;
    }
  }
  return false;
}

namespace {

using Cut = Clearing::Cut;

// One span of a polyline stretch as the closed forms cut it: the line a b between the knots u0 and u1, its box,
// middle and half length, and the parts of it inside bands and fills, added to ins.
struct SpanCuts {
  const Clearing &cl;
  const Stretch &s;
  int i, sp;
  double u0, u1, graze;
  double a[3], b[3], dx, dy, lo[2], hi[2], mid[2], half;
  bool point;
  std::vector<Inside> &ins;

  SpanCuts(const Clearing &clearing, int stretch, int span, double g, std::vector<Inside> &parts)
      : cl(clearing), s(clearing.parts[stretch]), i(stretch), sp(span), graze(g), ins(parts) {
    const VOQbsp_curve *cv = s.cv;
    u0 = cv->knots[sp + 1], u1 = cv->knots[sp + 2];
    pole_point(cv, sp, a), pole_point(cv, sp + 1, b);
    dx = b[0] - a[0], dy = b[1] - a[1];
    lo[0] = std::min(a[0], b[0]), lo[1] = std::min(a[1], b[1]);
    hi[0] = std::max(a[0], b[0]), hi[1] = std::max(a[1], b[1]);
    point = !(dx != 0 || dy != 0);
    mid[0] = 0.5 * (a[0] + b[0]), mid[1] = 0.5 * (a[1] + b[1]), half = 0.5 * std::hypot(dx, dy);
  }

  // A cut at f along the span: the span's own ends are its knots; one inside it is put where a partner crossing
  // the span there puts it.
  void cut_at(double f, const int *partners, std::size_t count, Cut *c, const double *from = nullptr,
              const double *to = nullptr) const {
    if (f <= 0 || f >= 1) {
      c->t = f <= 0 ? u0 : u1;
      return;
    }
    double x[2] = {a[0] + f * dx, a[1] + f * dy};
    if (!cl.shared_cross(i, sp, partners, count, x, &f)) {
      const double was[2] = {x[0], x[1]};
      if (cl.shared_point(i, a, b, nullptr, partners, count, x, from, to)) {
        const double h = ((x[0] - a[0]) * dx + (x[1] - a[1]) * dy) / (dx * dx + dy * dy);
        if (h > 0 && h < 1) f = h;
        else x[0] = was[0], x[1] = was[1];
      }
    }
    c->t = u0 + f * (u1 - u0), c->placed = true;
    c->p[0] = x[0], c->p[1] = x[1], c->p[2] = a[2] + f * (b[2] - a[2]);
  }

  // A part inside a band from f0 to f1; what runs along the edges that end it: the one partner along each end's
  // edge (-1: none).
  void inside(double f0, double f1, bool deep, int lo_edge = -1, int hi_edge = -1) const {
    Inside part;
    part.deep = deep;
    cut_at(f0, &lo_edge, 1, &part.lo);
    cut_at(f1, &hi_edge, 1, &part.hi);
    if (part.hi.t > part.lo.t) ins.push_back(part);
  }

  // The span's parts inside an arc leg's band: between its crossings with the band's edges, each told from its
  // middle and kept where deeper than the margin at its middle, quarters, ends or feet.
  void arc_leg(int k, int shared) const {
    const Shape &sh = cl.shapes[k];
    if (!cl.legs[k].off || sh.kind != Piece::kArc || boxes_apart(lo, hi, sh.lo, sh.hi, sh.d)) return;
    const ArcBand band(sh, shared);
    const std::array<int, 3> along = cl.band_parts(k);
    if (point) {
      if (band.in(a) && band.depth(a) > graze) inside(0, 1, true);
      return;
    }
    if (!(sh.to_segment(a, b) < sh.d)) return;
    // The crossings with the band's edges, each with the stretch that runs along its edge.
    std::vector<std::pair<double, int>> &fe = cl.angles_;
    fe.assign({{0.0, -1}, {1.0, -1}});
    double g[2];
    const auto circle = [&](const double *c, double r, int edge) {
      if (r > 0 && line_in_disc(a, b, c, r, g))
        for (const double f : g)
          if (f > 0 && f < 1) fe.push_back({f, edge});
    };
    circle(sh.c, sh.r + sh.d, along[0]), circle(sh.c, sh.r - sh.d, along[0]);
    circle(sh.ends[0], sh.d, along[1]), circle(sh.ends[1], sh.d, along[2]);
    for (int e = 0; e < 2; ++e) {
      double f = 0;
      if (line_cross(a, b, sh.c, sh.ends[e], &f) && f > 0 && f < 1) fe.push_back({f, -1});
    }
    std::sort(fe.begin(), fe.end(), [](const auto &x, const auto &y) { return x.first < y.first; });
    const double l2 = dx * dx + dy * dy;
    // The feet of the centre and of the ends on the span's line.
    double feet[3];
    const double *marks[3] = {sh.c, sh.ends[0], sh.ends[1]};
    for (int q = 0; q < 3; ++q) feet[q] = l2 > 0 ? ((marks[q][0] - a[0]) * dx + (marks[q][1] - a[1]) * dy) / l2 : 0.0;
    for (std::size_t m = 0; m + 1 < fe.size(); ++m) {
      const double f0 = fe[m].first, f1 = fe[m + 1].first;
      if (!(f1 > f0)) continue;
      const double mid_f[2] = {a[0] + 0.5 * (f0 + f1) * dx, a[1] + 0.5 * (f0 + f1) * dy};
      if (!band.in(mid_f)) continue;
      bool deep = band.depth(mid_f) > graze;
      for (int v = 0; v < 7 && !deep; ++v) {
        const double f = v == 0 ? 0.75 * f0 + 0.25 * f1 : v == 1 ? 0.25 * f0 + 0.75 * f1 : v == 2 ? f0
                         : v == 3 ? f1 : feet[v - 4];
        if (!(f >= f0 && f <= f1)) continue;
        const double x[2] = {a[0] + f * dx, a[1] + f * dy};
        deep = band.in(x) && band.depth(x) > graze;
      }
      if (deep) inside(f0, f1, true, fe[m].second, fe[m + 1].second);
    }
  }

  // Whether the leg p q runs along the span's line at the distance d: a leg that doubles back over the span's own
  // leg, or one parallel to it at twice the distance, both its ends off that line by no more than a digitiser's or
  // the grid's rounding (on: a ten-millionth of the distance and the roundings of the coordinates about it). Its
  // band's edge then runs along the span no deeper than that anywhere, and which of the edges that run there faces
  // the offset is for the legs over it to say together (drop_far_side), not for the first band that leans in by a
  // hair. A leg shorter than the chord its end's disc cuts at that depth (graze_width) runs along nothing: its band
  // is its ends' discs, which the span only grazes or enters.
  bool runs_along(const double p[2], const double q[2], double leg_half, double d) const {
    // The span's length and the leg's, each twice a half length measured already.
    const double l = 2 * half, on = 1e-7 * d + graze;
    if (!(l > on) || !(2 * leg_half > graze_width(on, d))) return false;
    const double hp = (dx * (p[1] - a[1]) - dy * (p[0] - a[0])) / l, hq = (dx * (q[1] - a[1]) - dy * (q[0] - a[0])) / l;
    return hp * hq > 0 && std::fabs(std::fabs(hp) - d) <= on && std::fabs(std::fabs(hq) - d) <= on;
  }

  // The span's part inside the band of segment leg k, the strip and the discs about the ends it does not share
  // with the stretch; true where a stretch of this one span lies deeply inside it whole, which settles the stretch.
  bool segment_leg(int k, bool single) const {
    const Clearing::SegLeg &sh = cl.seg_legs[k];
    if (boxes_apart(lo, hi, sh.lo, sh.hi, sh.d)) return false;
    const double *p = sh.p, *q = sh.q;
    // Their middles farther apart than the distance and their half lengths, by more than roundings: the span and
    // the leg keep farther apart than the distance.
    if (apart(mid, half, sh, 0.0)) return false;
    const int shared = shared_ends(s, k);
    double f[2];
    if (point) {
      // A span of no length is inside where its point is, and as deep.
      const double ux = q[0] - p[0], uy = q[1] - p[1], l2 = ux * ux + uy * uy;
      const double t = l2 > 0 ? ((a[0] - p[0]) * ux + (a[1] - p[1]) * uy) / l2 : 0.5;
      if ((t <= 0 && (shared == 0 || shared == 2)) || (t >= 1 && (shared == 1 || shared == 2))) return false;
      const double g = sh.d - seg_point(a, p, q);
      if (g > 0) inside(0, 1, g > graze);
      return false;
    }
    // Most legs near the span keep farther from it than the distance, which their nearest points tell.
    if (beyond(mid, half, sh, 0.0, graze) || !(seg_seg2(a, b, p, q) < sh.d * sh.d) ||
        !line_in_band(a, b, p, q, sh.d, shared, f))
      return false;
    f[0] = std::max(f[0], 0.0), f[1] = std::min(f[1], 1.0);
    if (!(f[0] < f[1])) return false;
    const double x0[2] = {a[0] + f[0] * dx, a[1] + f[0] * dy}, x1[2] = {a[0] + f[1] * dx, a[1] + f[1] * dy};
    const bool deep = sh.d - std::sqrt(seg_seg2(x0, x1, p, q)) > graze && !runs_along(p, q, sh.half, sh.d);
    if (single && deep && f[0] <= 0 && f[1] >= 1) return true;
    // Which edge each end lies on: a disc's where that disc gives it, else the strip's, along which the leg's
    // offset runs.
    const std::array<int, 3> along = cl.band_parts(k);
    int edge[2] = {along[0], along[0]};
    for (int e = 0; e < 2; ++e) {
      double g[2];
      const bool disc = e == 0 ? shared != 0 && shared != 2
                               : shared != 1 && shared != 2 && !(p[0] == q[0] && p[1] == q[1]);
      if ((f[0] > 0 || f[1] < 1) && disc && line_in_disc(a, b, e ? q : p, sh.d, g)) {
        if (g[0] == f[0]) edge[0] = along[1 + e];
        if (g[1] == f[1]) edge[1] = along[1 + e];
      }
    }
    inside(f[0], f[1], deep, edge[0], edge[1]);
    return false;
  }

  // The span's parts inside the bands of the legs near it, the leg that last held a one-span stretch whole (first)
  // asked before the others; true where one holds the span deeply whole (and it is noted as that leg).
  bool legs(const std::vector<int> &near, int first, bool single) const {
    for (std::size_t m = first < 0 ? 1 : 0; m <= near.size(); ++m) {
      const int k = m == 0 ? first : near[m - 1];
      if ((m > 0 && k == first) || k == s.own) continue;
      // Most legs of the run lie apart from the span's box, as both roads ask first: told from the leg's own box,
      // before either reads more of it.
      const Shape &leg = cl.shapes[k];
      if (!cl.legs[k].off || boxes_apart(lo, hi, leg.lo, leg.hi, leg.d)) continue;
      if (!cl.seg_legs[k].on) {
        arc_leg(k, shared_ends(s, k));
        continue;
      }
      if (segment_leg(k, single)) {
        cl.cover_ = k;
        return true;
      }
    }
    return false;
  }

  // The span's parts inside fill fi: its crossings with the outline's sides part it into pieces each inside or
  // outside all along; a piece inside is as deep as the deepest of its middle, its quarters and the feet of the
  // outline's corners.
  void fill(int fi) const {
    const Fill &fl = cl.fills[fi];
    if (fi == s.corner[0] || fi == s.corner[1] || fl.xy.size() < 6) return;
    if (boxes_apart(lo, hi, fl.lo, fl.hi, cl.margin)) return;
    const std::vector<int> &partners = cl.fill_parts[fi];
    if (point) {
      if (fl.strictly_inside(a)) inside(0, 1, -fl.signed_gap(a) > graze);
      return;
    }
    std::vector<std::pair<double, int>> &fs = cl.fs_;
    const std::size_t n = fl.xy.size() / 2;
    fs.assign({{0.0, -1}, {1.0, -1}});
    for (std::size_t e = 0, j = n - 1; e < n; j = e++) {
      const double *p = &fl.xy[2 * j], *q = &fl.xy[2 * e];
      const double ex = q[0] - p[0], ey = q[1] - p[1], den = dx * ey - dy * ex;
      if (!(std::fabs(den) > 0)) continue;
      const double wx = p[0] - a[0], wy = p[1] - a[1];
      const double f = (wx * ey - wy * ex) / den, g = (wx * dy - wy * dx) / den;
      if (g >= 0 && g <= 1 && f > 0 && f < 1) fs.push_back({f, static_cast<int>(e)});
    }
    std::sort(fs.begin(), fs.end());
    // A crossing's side, from corner e - 1 to corner e (none at the span's ends).
    const auto from = [&](int e) { return e < 0 ? nullptr : &fl.xy[2 * (e > 0 ? e - 1 : n - 1)]; };
    const auto to = [&](int e) { return e < 0 ? nullptr : &fl.xy[2 * e]; };
    for (std::size_t m = 0; m + 1 < fs.size(); ++m) {
      const double f0 = fs[m].first, f1 = fs[m + 1].first;
      if (!(f1 > f0)) continue;
      const double mid_f[2] = {a[0] + 0.5 * (f0 + f1) * dx, a[1] + 0.5 * (f0 + f1) * dy};
      if (!fl.strictly_inside(mid_f)) continue;
      bool deep = -fl.signed_gap(mid_f) > graze;
      const double l2 = dx * dx + dy * dy;
      for (std::size_t v = 0; v < n + 2 && !deep; ++v) {
        double f = v == n ? 0.75 * f0 + 0.25 * f1 : v == n + 1 ? 0.25 * f0 + 0.75 * f1
                   : ((fl.xy[2 * v] - a[0]) * dx + (fl.xy[2 * v + 1] - a[1]) * dy) / l2;
        f = std::clamp(f, f0, f1);
        const double x[2] = {a[0] + f * dx, a[1] + f * dy};
        deep = -fl.signed_gap(x) > graze;
      }
      // Its ends on the sides they cross, each put where a partner crosses the span there.
      Inside part;
      part.deep = deep;
      const int e0 = fs[m].second, e1 = fs[m + 1].second;
      cut_at(f0, partners.data(), partners.size(), &part.lo, from(e0), to(e0));
      cut_at(f1, partners.data(), partners.size(), &part.hi, from(e1), to(e1));
      if (part.hi.t > part.lo.t) ins.push_back(part);
    }
  }
};

}  // namespace

// The cuts of polyline stretch i: each segment's parts inside the bands of the segment legs near it and inside the
// fills near it, in closed form, with what probes find inside the bands of the other legs; one that nowhere lies
// deeper than the margin is kept, and the others that overlap or touch are one.
void Clearing::exact_cuts(int i, const Around &around, std::vector<Cut> *cuts, bool *start_clear, int *rc) const {
  const Stretch &s = parts[i];
  const VOQbsp_curve *cv = s.cv;
  const double t0 = start_of(cv), t1 = end_of(cv);
  const Around::Box &box = around.box(i);
  const double graze = box.graze;
  // Room for a part inside each leg's band and a few fills' at once, rather than growing by doublings.
  std::vector<Inside> &ins = scratch_;
  ins.clear();
  // A stretch of one segment that one band holds deeply whole is settled by it: the band that last held one is
  // asked first.
  const bool single = cv->num_poles == 2;
  // What lies near the run but apart from the stretch's box lies apart from each of its spans' boxes, which its
  // box holds: the spans of a longer stretch sift only what comes near the stretch, in the same order. (A single
  // span's own tests sift the run's list as fast.)
  const std::vector<int> *near = &around.legs, *near_fills = &around.fills;
  if (!single) {
    own_legs_.clear(), own_fills_.clear();
    for (const int k : around.legs)
      if (k != s.own && legs[k].off && !boxes_apart(box.lo, box.hi, shapes[k].lo, shapes[k].hi, shapes[k].d))
        own_legs_.push_back(k);
    for (const int f : around.fills)
      if (f != s.corner[0] && f != s.corner[1] && fills[f].xy.size() >= 6 &&
          !boxes_apart(box.lo, box.hi, fills[f].lo, fills[f].hi, margin))
        own_fills_.push_back(f);
    near = &own_legs_, near_fills = &own_fills_;
  }
  const int first = single ? in_list(*near, cover_) : -1;
  bool whole = false;
  for (int sp = 0; sp + 1 < cv->num_poles && !whole; ++sp) {
    if (!(cv->knots[sp + 2] > cv->knots[sp + 1])) continue;
    const SpanCuts span(*this, i, sp, graze, ins);
    whole = span.legs(*near, first, single);
    if (whole) break;
    for (const int fi : *near_fills) span.fill(fi);
  }
  conclude(*this, i, around, whole, t0, t1, &ins, cuts, start_clear, rc);
}

namespace {

// An arc stretch as the closed forms cut it: its circle and spans ac, and the parts of it inside bands and fills,
// added to ins, between the crossings of its circle with their edges (cross). An arc short of a quarter turn (flat)
// lies within its sagitta of its chord, and inside the triangle of its ends and the corner of its end tangents
// (apex); lo, hi: its box, that of its ends and that corner where it is flat.
struct ArcCuts {
  const Clearing &cl;
  const Stretch &s;
  int i;
  const ArcCurve &ac;
  const Arc &arc;
  double graze, full, sweep;
  std::vector<Inside> &ins;
  Angles cross;
  // What runs along the edges that the crossings come from (Angles::edge): one of a band's partners (0 to 2), or
  // any of a fill's (3 + e, from its side that ends at corner e).
  std::array<int, 3> along{-1, -1, -1};
  const std::vector<int> *fill_list = nullptr;
  const Fill *fill = nullptr;
  // Directions from the centre where the arc's point lies nearest to a band's or a fill's edge or corner, or
  // farthest: their angles are found only where the middle and the quarters of a part are not deep.
  std::vector<double> &toward;
  bool flat;
  double sagitta = 0, apex[2] = {0, 0}, chord_mid[2], chord_half, lo[2], hi[2];

  ArcCuts(const Clearing &clearing, int stretch, const ArcCurve &circle, double g, std::vector<Inside> &parts)
      : cl(clearing), s(clearing.parts[stretch]), i(stretch), ac(circle), arc(circle.arc), graze(g),
        full(circle.full), sweep(std::fabs(circle.arc.sweep)), ins(parts), cross(clearing.angles_),
        toward(clearing.aims_), flat(circle.flat) {
    if (flat) {
      const double mx = arc.ends[0][0] + arc.ends[1][0] - 2 * arc.c[0];
      const double my = arc.ends[0][1] + arc.ends[1][1] - 2 * arc.c[1];
      const double cos_half = std::cos(0.5 * sweep), ml = std::hypot(mx, my), reach = arc.r / cos_half;
      sagitta = arc.r * (1 - cos_half) + cl.margin;
      if (ml > 0) apex[0] = arc.c[0] + reach * mx / ml, apex[1] = arc.c[1] + reach * my / ml;
      else apex[0] = arc.ends[0][0], apex[1] = arc.ends[0][1];
    }
    chord_mid[0] = 0.5 * (arc.ends[0][0] + arc.ends[1][0]), chord_mid[1] = 0.5 * (arc.ends[0][1] + arc.ends[1][1]);
    chord_half = 0.5 * std::hypot(arc.ends[1][0] - arc.ends[0][0], arc.ends[1][1] - arc.ends[0][1]);
    if (flat) {
      for (int k = 0; k < 2; ++k)
        lo[k] = std::min({arc.ends[0][k], arc.ends[1][k], apex[k]}),
        hi[k] = std::max({arc.ends[0][k], arc.ends[1][k], apex[k]});
    } else {
      arc.box(lo, hi);
    }
  }

  // A cut at position f from an edge: where a partner runs along that edge, the point where the two cross.
  void place(double f, int edge, Cut *c) const {
    *c = Cut(), c->t = f;
    if (edge < 0 || !(f > 0 && f < full)) return;
    const int *list = edge < 3 ? &along[edge] : fill_list ? fill_list->data() : nullptr;
    const std::size_t count = edge < 3 ? 1 : fill_list ? fill_list->size() : 0;
    if (count == 0 || (count == 1 && (list[0] < 0 || list[0] == i))) return;
    double x[2], was[2];
    ac.point(f, x), was[0] = x[0], was[1] = x[1];
    const double *from = nullptr, *to = nullptr;
    if (edge >= 3 && fill) {
      const std::size_t e = static_cast<std::size_t>(edge - 3), n = fill->xy.size() / 2;
      from = &fill->xy[2 * (e > 0 ? e - 1 : n - 1)], to = &fill->xy[2 * e];
    }
    if (!cl.shared_point(i, nullptr, nullptr, &arc, list, count, x, from, to)) return;
    // The stretch is cut where that point lies on it: a crossing with the arc a fill's side stands for lies apart
    // from the side's own crossing, and the kept stretch ending there would otherwise run on past it (or stop short)
    // and be bent onto it at its end. One the circle finds past the stretch's ends stays only within the tolerance.
    const double g = ac.position_of(x[0] - arc.c[0], x[1] - arc.c[1]);
    if (g > 0 && g < full) c->t = g;
    else if (!(Arc::norm(x[0] - was[0], x[1] - was[1]) <= BStoltab[bstol::dist_tol])) return;
    c->placed = true, c->p[0] = x[0], c->p[1] = x[1];
  }

  void aim(double vx, double vy) const {
    if (vx != 0 || vy != 0) toward.insert(toward.end(), {vx, vy, -vx, -vy});
  }

  // The parts between the crossings that `in` holds deeper than the margin somewhere: at its middle, quarters or
  // ends, or where the arc comes nearest to an edge or a corner. One held only within the margin is a graze, kept
  // as the probes keep it, and parts no graze parts are one.
  template <class In, class Depth>
  void parts_of(const In &in, const Depth &depth) {
    cross.finish();
    bool open = false;
    Inside part;
    part.deep = true;
    int hi_edge = -1;
    const auto close = [&] {
      place(part.hi.t, hi_edge, &part.hi);
      if (part.hi.t > part.lo.t) ins.push_back(part);
      open = false;
    };
    for (std::size_t m = 0; m + 1 < cross.at.size(); ++m) {
      const double f0 = cross.at[m].first, f1 = cross.at[m + 1].first;
      if (!(f1 > f0)) continue;
      double x[2];
      ac.point(0.5 * (f0 + f1), x);
      bool deep = in(x) && depth(x);
      if (!deep && in(x)) {
        const std::size_t nt = toward.size() / 2;
        for (std::size_t v = 0; v < nt + 4 && !deep; ++v) {
          const double f = v == 0 ? 0.75 * f0 + 0.25 * f1 : v == 1 ? 0.25 * f0 + 0.75 * f1 : v == 2 ? f0 : v == 3 ? f1
                           : ac.position_of(toward[2 * v - 8], toward[2 * v - 7]);
          if (!(f >= f0 && f <= f1)) continue;
          ac.point(f, x);
          deep = depth(x);
        }
      }
      if (!deep) {
        if (open) close();
        continue;
      }
      if (!open) place(f0, cross.at[m].second, &part.lo), open = true;
      part.hi.t = f1, hi_edge = cross.at[m + 1].second;  // placed where the part closes
    }
    if (open) close();
  }

  // Whether a part found since `before` covers the whole arc (deeply, where asked).
  bool covered(std::size_t before, bool need_deep) const {
    bool whole = false;
    for (std::size_t m = before; m < ins.size() && !whole; ++m)
      whole = (!need_deep || ins[m].deep) && ins[m].lo.t <= 0 && ins[m].hi.t >= full;
    return whole;
  }

  // The arc's parts inside arc leg k's band, between its crossings with the band's edges; true where they cover it.
  bool arc_leg(int k) {
    const Shape &leg = cl.shapes[k];
    if (!cl.legs[k].off || leg.kind != Piece::kArc || boxes_apart(lo, hi, leg.lo, leg.hi, leg.d)) return false;
    if (!(leg.to_arc(arc) < leg.d)) return false;
    const ArcBand band(leg, shared_ends(s, k));
    cross.start(ac), toward.clear();
    along = cl.band_parts(k);
    cross.edge = 0;
    cross.circle(leg.c, leg.r + leg.d);
    if (leg.r > leg.d) cross.circle(leg.c, leg.r - leg.d);
    for (int e = 0; e < 2; ++e) {
      cross.edge = 1 + e, cross.circle(leg.ends[e], leg.d);
      cross.edge = -1, cross.line(leg.ends[e], band.out[e], 0.0);
      aim(leg.ends[e][0] - arc.c[0], leg.ends[e][1] - arc.c[1]);
    }
    aim(leg.c[0] - arc.c[0], leg.c[1] - arc.c[1]);
    const std::size_t before = ins.size();
    parts_of([&](const double x[2]) { return band.in(x); },
             [&](const double x[2]) { return band.in(x) && band.depth(x) > graze; });
    return covered(before, false);
  }

  // Whether the arc turns about the end e of segment leg sh that it shares with the leg (shared), on beyond that end
  // and no nearer to it than the leg's distance, so that the band can only graze it: a round corner's arc against
  // either leg of its corner. Where no point x of the arc lies farther than b behind e along the leg's way out u,
  // each point y = e - s u of the leg has |x - y|^2 = |x - e|^2 + 2 s (x - e) u + s^2 >= |x - e|^2 - b^2, so
  // that no point lies deeper in the band than d - sqrt(min |x - e|^2 - b^2); that must stay within half the margin
  // the depth is judged by, far above the roundings of that judgement. Both are told from the circle's ends (as
  // the crossings evaluate it) and one point: with a sweep of no more than a half turn, whose middle lies ahead of
  // the centre, (x - e) u is least at an end; |x - e| is least at an end unless the circle's nearest point to e
  // lies on the arc. Where this holds, the crossings would find no part deeper than the margin, and none is
  // looked for.
  bool turns_beyond(const Clearing::SegLeg &sh, int shared) const {
    if ((shared != 0 && shared != 1) || !(sweep <= M_PI)) return false;
    const double *e = shared ? sh.q : sh.p, *o = shared ? sh.p : sh.q;
    const double ux = e[0] - o[0], uy = e[1] - o[1], len = std::hypot(ux, uy);
    if (!(len > 0)) return false;
    double x[3][2];
    ac.point(0, x[0]), ac.point(full, x[1]), ac.point(0.5 * full, x[2]);
    if (!((x[2][0] - arc.c[0]) * ux + (x[2][1] - arc.c[1]) * uy > 0)) return false;
    double behind = 0, near2 = INFINITY;
    for (int q = 0; q < 2; ++q) {
      const double wx = x[q][0] - e[0], wy = x[q][1] - e[1];
      behind = std::max(behind, -(wx * ux + wy * uy) / len), near2 = std::min(near2, wx * wx + wy * wy);
    }
    const double vx = e[0] - arc.c[0], vy = e[1] - arc.c[1], eps = std::hypot(vx, vy);
    if (const double f = ac.position_of(vx, vy); eps > 0 && f >= 0 && f <= full) {
      const double r = arc.r - eps;
      near2 = std::min(near2, r > 0 ? r * r : 0.0);
    }
    if (!(near2 > behind * behind)) return false;
    return sh.d - std::sqrt((near2 - behind * behind)) < 0.5 * graze;
  }

  // The arc's parts inside segment leg k's band; true where the band holds it deeply whole.
  bool segment_leg(int k) {
    const Clearing::SegLeg &sh = cl.seg_legs[k];
    if (boxes_apart(lo, hi, sh.lo, sh.hi, sh.d)) return false;
    if (turns_beyond(sh, shared_ends(s, k))) return false;
    const double *p = sh.p, *q = sh.q;
    // Most legs near the arc keep farther from it than the distance: from its chord by the sagitta and more.
    if (flat && (apart(chord_mid, chord_half, sh, sagitta) || beyond(chord_mid, chord_half, sh, sagitta, graze) ||
                 !(seg_seg2(arc.ends[0], arc.ends[1], p, q) < (sh.d + sagitta) * (sh.d + sagitta))))
      return false;
    const int shared = shared_ends(s, k);
    // A band that holds the arc's ends and the corner of its end tangents holds all of it (the stadium, without
    // the half-planes beyond the shared ends, is convex), and one point of it deeper than the margin settles it.
    if (flat) {
      const auto held = [&](const double x[2]) {
        if (!(seg_point2(x, p, q) < sh.d * sh.d)) return false;
        if (shared < 0) return true;
        const double t = (x[0] - p[0]) * (q[0] - p[0]) + (x[1] - p[1]) * (q[1] - p[1]);
        const double l2 = (q[0] - p[0]) * (q[0] - p[0]) + (q[1] - p[1]) * (q[1] - p[1]);
        return (shared == 1 || t > 0) && (shared == 0 || t < l2);
      };
      if (held(arc.ends[0]) && held(arc.ends[1]) && held(apex) &&
          (sh.d - seg_point(arc.ends[0], p, q) > graze || sh.d - seg_point(arc.ends[1], p, q) > graze))
        return true;
    }
    const double ux = q[0] - p[0], uy = q[1] - p[1], l2 = ux * ux + uy * uy, len = std::sqrt(l2);
    const bool same = !(len > 0);
    const bool disc_p = shared != 0 && shared != 2, disc_q = shared != 1 && shared != 2 && !same;
    const double d2 = sh.d * sh.d;
    cross.start(ac), toward.clear();
    along = cl.band_parts(k);
    if (!same) {
      const double nrm[2] = {-uy / len, ux / len}, way[2] = {ux / len, uy / len};
      cross.edge = 0, cross.line(p, nrm, sh.d), cross.line(p, nrm, -sh.d);
      cross.edge = -1, cross.line(p, way, 0.0), cross.line(q, way, 0.0);
      aim(nrm[0], nrm[1]);
    }
    cross.edge = 1;
    if (disc_p) cross.circle(p, sh.d);
    cross.edge = 2;
    if (disc_q) cross.circle(q, sh.d);
    aim(p[0] - arc.c[0], p[1] - arc.c[1]), aim(q[0] - arc.c[0], q[1] - arc.c[1]);
    // As line_in_band takes the band: the strip, and the discs about the ends it does not share.
    const auto in = [&](const double x[2]) {
      const double wx = x[0] - p[0], wy = x[1] - p[1];
      if (!same) {
        const double t = (wx * ux + wy * uy) / l2, across = (wx * uy - wy * ux) / len;
        if (t > 0 && t < 1 && across > -sh.d && across < sh.d) return true;
      }
      if (disc_p && wx * wx + wy * wy < d2) return true;
      const double vx = x[0] - q[0], vy = x[1] - q[1];
      return disc_q && vx * vx + vy * vy < d2;
    };
    const auto depth = [&](const double x[2]) { return sh.d - seg_point(x, p, q) > graze; };
    const std::size_t before = ins.size();
    parts_of(in, depth);
    return covered(before, true);
  }

  // The arc's parts inside the bands of the legs near it, the leg that last held an arc whole (first) asked before
  // the others; true where one holds it whole (and it is noted as that leg).
  bool legs(const Clearing::Around &around) {
    const int first = in_list(around.legs, cl.cover_);
    for (std::size_t m = first < 0 ? 1 : 0; m <= around.legs.size(); ++m) {
      const int k = m == 0 ? first : around.legs[m - 1];
      if ((m > 0 && k == first) || k == s.own) continue;
      // Most legs of the run lie apart from the arc's box, as both roads ask first: told from the leg's own box,
      // before either reads more of it.
      const Shape &leg = cl.shapes[k];
      if (!cl.legs[k].off || boxes_apart(lo, hi, leg.lo, leg.hi, leg.d)) continue;
      if (cl.seg_legs[k].on ? segment_leg(k) : arc_leg(k)) {
        cl.cover_ = k;
        return true;
      }
    }
    return false;
  }

  // The arc's parts inside fill fi, between its crossings with the outline's sides; true where one holds it deeply
  // whole.
  bool fill_cuts(int fi) {
    const Fill &fl = cl.fills[fi];
    if (fi == s.corner[0] || fi == s.corner[1] || fl.xy.size() < 6) return false;
    if (boxes_apart(lo, hi, fl.lo, fl.hi, cl.margin)) return false;
    cross.start(ac), toward.clear();
    fill_list = &cl.fill_parts[fi], fill = &fl;
    const std::size_t n = fl.xy.size() / 2;
    for (std::size_t e = 0, j = n - 1; e < n; j = e++) {
      const double *p = &fl.xy[2 * j], *q = &fl.xy[2 * e];
      const double ux = q[0] - p[0], uy = q[1] - p[1], len = std::hypot(ux, uy);
      if (!(len > 0)) continue;
      const double nrm[2] = {-uy / len, ux / len};
      cross.edge = 3 + static_cast<int>(e);
      cross.line(p, nrm, 0.0);
      aim(nrm[0], nrm[1]), aim(p[0] - arc.c[0], p[1] - arc.c[1]);
    }
    const std::size_t before = ins.size();
    parts_of([&](const double x[2]) { return fl.strictly_inside(x); },
             [&](const double x[2]) { return -fl.signed_gap(x) > graze; });
    return covered(before, true);
  }

  // The parts' angles as the stretch's parameters (t0, t1 its ends); a cut put where a partner crosses keeps that
  // point, at the stretch's own height there.
  void to_parameters(double t0, double t1, int *rc) const {
    for (Inside &x : ins) {
      x.lo.t = x.lo.t <= 0 ? t0 : ac.parameter(x.lo.t);
      x.hi.t = x.hi.t >= full ? t1 : ac.parameter(x.hi.t);
      for (Cut *c : {&x.lo, &x.hi}) {
        if (!c->placed || *rc != 0) continue;
        double p[3];
        BScveval_n(s.cv, c->t, 0, p, rc);
        c->p[2] = p[2];
      }
    }
  }
};

}  // namespace

// The cuts of arc stretch i (ac its circle and spans) in closed form: the parts of the arc inside the bands of the
// segment legs near it and inside the fills near it, between the crossings of its circle with their edges, each
// part told from its middle and as deep as the deepest of its middle, its quarters and its points nearest to the
// band's or the fill's corners and sides; the other legs' bands probed. A part that covers the arc deeply settles it
// at once.
void Clearing::arc_cuts(int i, const Around &around, const ArcCurve &ac, std::vector<Cut> *cuts, bool *start_clear,
                        int *rc) const {
  const VOQbsp_curve *cv = parts[i].cv;
  const double t0 = start_of(cv), t1 = end_of(cv);
  std::vector<Inside> &ins = scratch_;
  ins.clear();
  ArcCuts cutter(*this, i, ac, around.box(i).graze, ins);
  bool whole = cutter.legs(around);
  for (std::size_t f = 0; f < around.fills.size() && !whole; ++f) whole = cutter.fill_cuts(around.fills[f]);
  cutter.to_parameters(t0, t1, rc);
  if (*rc != 0) return;
  conclude(*this, i, around, whole, t0, t1, &ins, cuts, start_clear, rc);
}

}  // namespace bsoffset::clearance
