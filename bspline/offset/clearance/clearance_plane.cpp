// The clearing's plane geometry and indexes (clearance_plane.h) where they take more than a line or two.
#include "bspline/offset/clearance/clearance_plane.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace bsoffset::clearance {

bool circle_through(const double s[2], const double m[2], const double e[2], double rel, double c[2], double *r) {
  const double bx = m[0] - s[0], by = m[1] - s[1], cx = e[0] - s[0], cy = e[1] - s[1];
  const double den = 2 * (bx * cy - by * cx), b2 = bx * bx + by * by, c2 = cx * cx + cy * cy;
  if (!(std::fabs(den) > rel * (b2 + c2))) return false;
  c[0] = s[0] + (cy * b2 - by * c2) / den, c[1] = s[1] + (bx * c2 - cx * b2) / den;
  *r = std::hypot(s[0] - c[0], s[1] - c[1]);
  return true;
}

bool ArcCurve::make(const VOQbsp_curve *cv, double tol) {
  spans = 0, dev = 0;
  const int n = cv->num_poles;
  if (cv->order != 3 || !cv->rational || cv->periodic || n < 3 || n % 2 == 0 || (n - 1) / 2 > kMaxSpans) return false;
  const double *k = cv->knots;
  if (!(k[0] == k[1] && k[1] == k[2] && k[n] == k[n + 1] && k[n + 1] == k[n + 2])) return false;
  for (int j = 3; j < n; j += 2)
    if (k[j] != k[j + 1]) return false;
  // Each span's point at u from its poles.
  const auto at = [](const Bezier &b, double u, double x[2]) {
    const double b0 = (1 - u) * (1 - u) * b.w[0], b1 = 2 * u * (1 - u) * b.w[1], b2 = u * u * b.w[2];
    const double s = b0 + b1 + b2;
    for (int e = 0; e < 2; ++e) x[e] = (b0 * b.p[0][e] + b1 * b.p[1][e] + b2 * b.p[2][e]) / s;
  };
  for (int j = 0; j + 2 < n; j += 2) {
    Bezier &b = span[spans++];
    for (int q = 0; q < 3; ++q) {
      double x[3];
      pole_point(cv, j + q, x);
      b.p[q][0] = x[0], b.p[q][1] = x[1], b.w[q] = cv->weights[j + q];
      if (!(b.w[q] > 0)) return spans = 0, false;
    }
    b.u0 = k[j + 2], b.u1 = k[j + 3];
  }
  // The curve's point at a fraction of its parameters, in the span that holds it.
  const auto point_at = [&](double frac, double x[2]) {
    const double t = k[2] + frac * (k[n] - k[2]);
    for (int j = 0; j < spans; ++j)
      if (t <= span[j].u1 || j + 1 == spans) {
        const double w = span[j].u1 - span[j].u0;
        at(span[j], w > 0 ? std::clamp((t - span[j].u0) / w, 0.0, 1.0) : 0.5, x);
        return;
      }
  };
  double s[2] = {span[0].p[0][0], span[0].p[0][1]}, e[2], m[2], m1[2], m2[2];
  const Bezier &last = span[spans - 1];
  e[0] = last.p[2][0], e[1] = last.p[2][1];
  // A whole circle, closed where it began, through its start and its points a third and two thirds along.
  const bool closed = std::hypot(e[0] - s[0], e[1] - s[1]) <= tol;
  point_at(0.5, m);
  if (closed) point_at(1.0 / 3, m1), point_at(2.0 / 3, m2);
  if (!(closed ? circle_through(s, m1, m2, 1e-9, arc.c, &arc.r) : circle_through(s, m, e, 1e-9, arc.c, &arc.r)))
    return spans = 0, false;
  // Three points inside each span, and the curve's ends.
  for (int j = 0; j < spans; ++j)
    for (int q = j == 0 ? 0 : 1; q <= 4; ++q) {
      double x[2];
      at(span[j], q / 4.0, x);
      const double dx = x[0] - arc.c[0], dy = x[1] - arc.c[1];
      dev = std::max(dev, std::fabs(std::sqrt(dx * dx + dy * dy) - arc.r));
      if (!(dev <= tol)) return spans = 0, false;
    }
  for (int q = 0; q < 2; ++q) arc.ends[0][q] = s[q], arc.ends[1][q] = e[q];
  if (closed) {
    arc.a0 = std::atan2(s[1] - arc.c[1], s[0] - arc.c[0]);
    arc.sweep = orient(s, m1, m2) > 0 ? 2 * M_PI : -2 * M_PI;
  } else {
    arc.set_sweep(m);
  }
  full = std::fabs(arc.sweep);
  flat = full < 0.5 * M_PI;
  if (flat) {
    const double cx = e[0] - s[0], cy = e[1] - s[1], chord = std::hypot(cx, cy);
    const double mx = s[0] + e[0] - 2 * arc.c[0], my = s[1] + e[1] - 2 * arc.c[1], ml = std::hypot(mx, my);
    flat = chord > 0 && ml > 0;
    if (flat) {
      along[0] = cx / chord, along[1] = cy / chord, up[0] = mx / ml, up[1] = my / ml;
      half = arc.r * std::sin(0.5 * full), full = 2 * half;
    }
  }
  // The position at each span's end, increasing to the end.
  double before = 0;
  for (int j = 0; j < spans; ++j) {
    const double at = position_of(span[j].p[2][0] - arc.c[0], span[j].p[2][1] - arc.c[1]);
    span[j].end = j + 1 == spans ? full : std::clamp(at, before, full);
    before = span[j].end;
  }
  return true;
}

double ArcCurve::parameter(double phi) const {
  if (!(phi > 0)) return span[0].u0;
  int j = 0;
  while (j + 1 < spans && !(phi <= span[j].end)) ++j;
  const Bezier &b = span[j];
  if (!(phi < full) && j + 1 == spans) return b.u1;
  double x[2];
  point(phi, x);
  // About the middle pole, so that far from the origin the areas keep their digits. The weights (1 - u)^2 w0,
  // 2 u (1 - u) w1 and u^2 w2 stand as the point's barycentric weights: u / (1 - u) from the first two on the
  // span's first half, (1 - u) / u from the last two on its second, each near its end as exact as the point.
  const double p0[2] = {b.p[0][0] - b.p[1][0], b.p[0][1] - b.p[1][1]}, o[2] = {0, 0};
  const double p2[2] = {b.p[2][0] - b.p[1][0], b.p[2][1] - b.p[1][1]}, y[2] = {x[0] - b.p[1][0], x[1] - b.p[1][1]};
  const double whole = orient(p0, o, p2);
  const double l0 = orient(y, o, p2) / whole / b.w[0], l1 = orient(p0, y, p2) / whole / (2 * b.w[1]);
  const double l2 = orient(p0, o, y) / whole / b.w[2];
  double u = 0.5;
  if (l0 >= l2) {
    const double q = l1 / l0;  // u / (1 - u)
    u = q > 0 ? q / (1 + q) : 0.0;
  } else {
    const double q = l1 / l2;  // (1 - u) / u
    u = q > 0 ? 1 / (1 + q) : 1.0;
  }
  if (!(u >= 0 && u <= 1)) u = u > 1 ? 1.0 : 0.0;
  return b.u0 + u * (b.u1 - b.u0);
}

bool line_in_disc(const double a[2], const double b[2], const double c[2], double r, double f[2]) {
  const double dx = b[0] - a[0], dy = b[1] - a[1], l2 = dx * dx + dy * dy, len = std::sqrt(l2);
  const double wx = c[0] - a[0], wy = c[1] - a[1];
  if (!(len > 0) || !(r > 0)) return false;
  const double h = std::fabs(wx * dy - wy * dx) / len;
  if (!(h < r)) return false;
  const double foot = (wx * dx + wy * dy) / l2, half = std::sqrt((r - h) * (r + h)) / len;
  f[0] = foot - half, f[1] = foot + half;
  return f[0] < f[1];
}

bool line_in_strip(const double a[2], const double b[2], const double p[2], const double q[2], double r,
                   double f[2]) {
  const double ux = q[0] - p[0], uy = q[1] - p[1], l2 = ux * ux + uy * uy, len = std::sqrt(l2);
  const double dx = b[0] - a[0], dy = b[1] - a[1], wx = a[0] - p[0], wy = a[1] - p[1];
  if (!(len > 0) || !(r > 0)) return false;
  f[0] = -INFINITY, f[1] = INFINITY;
  // lo < s0 + f s1 < hi, for f.
  const auto within = [&](double s0, double s1, double lo, double hi) {
    if (s1 == 0) {
      if (!(s0 > lo && s0 < hi)) f[0] = INFINITY;
      return;
    }
    double x = (lo - s0) / s1, y = (hi - s0) / s1;
    if (s1 < 0) std::swap(x, y);
    f[0] = std::max(f[0], x), f[1] = std::min(f[1], y);
  };
  // Across the line, in units of length; along it, in units of the segment.
  within((wx * uy - wy * ux) / len, (dx * uy - dy * ux) / len, -r, r);
  within((wx * ux + wy * uy) / l2, (dx * ux + dy * uy) / l2, 0.0, 1.0);
  return f[0] < f[1];
}

bool line_in_band(const double a[2], const double b[2], const double p[2], const double q[2], double r, int shared,
                  double f[2]) {
  f[0] = INFINITY, f[1] = -INFINITY;
  double g[2];
  const auto take = [&](bool found) {
    if (found) f[0] = std::min(f[0], g[0]), f[1] = std::max(f[1], g[1]);
  };
  const bool same = p[0] == q[0] && p[1] == q[1];
  if (!same) take(line_in_strip(a, b, p, q, r, g));
  if (shared != 0 && shared != 2) take(line_in_disc(a, b, p, r, g));
  if (shared != 1 && shared != 2 && !same) take(line_in_disc(a, b, q, r, g));
  return f[0] < f[1];
}

bool line_cross(const double a[2], const double b[2], const double c[2], const double d[2], double *f) {
  const double rx = b[0] - a[0], ry = b[1] - a[1], sx = d[0] - c[0], sy = d[1] - c[1];
  const double den = rx * sy - ry * sx;
  if (!(std::fabs(den) > 0)) return false;
  *f = ((c[0] - a[0]) * sy - (c[1] - a[1]) * sx) / den;
  return std::isfinite(*f);
}

bool line_circle_point(const double a[2], const double b[2], const double c[2], double r, const double near[2],
                       double x[2]) {
  const double dx = b[0] - a[0], dy = b[1] - a[1], l2 = dx * dx + dy * dy, len = std::sqrt(l2);
  if (!(len > 0) || !(r > 0)) return false;
  const double wx = c[0] - a[0], wy = c[1] - a[1], h = std::fabs(wx * dy - wy * dx) / len;
  if (!(h <= r)) return false;
  // About the foot of the centre, half the chord from (r - h) (r + h), which keeps its digits where the line grazes.
  const double foot = (wx * dx + wy * dy) / l2, half = std::sqrt((r - h) * (r + h)) / len;
  double best = INFINITY;
  for (const double f : {foot - half, foot + half}) {
    const double y[2] = {a[0] + f * dx, a[1] + f * dy}, g = std::hypot(y[0] - near[0], y[1] - near[1]);
    if (g < best) best = g, x[0] = y[0], x[1] = y[1];
  }
  return best < INFINITY;
}

bool circles_point(const double c0[2], double r0, const double c1[2], double r1, const double near[2], double x[2]) {
  const double ex = c1[0] - c0[0], ey = c1[1] - c0[1], rho = std::hypot(ex, ey);
  if (!(rho > 0) || !(rho <= r0 + r1) || !(rho >= std::fabs(r0 - r1))) return false;
  const double l = ((r0 - r1) * (r0 + r1) + rho * rho) / (2 * rho), h = std::sqrt(std::max(0.0, (r0 - l) * (r0 + l)));
  double best = INFINITY;
  for (const double sgn : {-1.0, 1.0}) {
    const double y[2] = {c0[0] + (l * ex - sgn * h * ey) / rho, c0[1] + (l * ey + sgn * h * ex) / rho};
    const double g = std::hypot(y[0] - near[0], y[1] - near[1]);
    if (g < best) best = g, x[0] = y[0], x[1] = y[1];
  }
  return best < INFINITY;
}

bool Model::make(const VOQbsp_curve *cv, double at_scale, int *rc) {
  scale = at_scale;
  t0 = start_of(cv), t1 = end_of(cv);
  if (cv->order == 2 && cv->num_poles == 2) {
    kind = kLine;
    return true;
  }
  if (cv->order != 3 || !cv->rational) return true;
  // The clearing's one arc test, within a billionth of the scale: what the curve strays from its circle by is
  // the proofs' slack.
  ArcCurve ac;
  if (!ac.make(cv, 1e-9 * scale)) return true;
  arc = ac.arc, dev = ac.dev, kind = kArc;
  return true;
}

// The half-plane of the chord from pa to pb, away from `away` (both sides when NULL), with the slack of
// roundings at this scale and of deviations up to dev.
void Model::chord(const double pa[3], const double pb[3], const double *away, Span *sp) const {
  sp->sides = 0;
  const double dx = pb[0] - pa[0], dy = pb[1] - pa[1], len = std::sqrt(dx * dx + dy * dy);
  if (!(len > 0) || !std::isfinite(len)) return;
  sp->n[0] = -dy / len, sp->n[1] = dx / len;
  if (away && sp->n[0] * (away[0] - pa[0]) + sp->n[1] * (away[1] - pa[1]) > 0)
    sp->n[0] = -sp->n[0], sp->n[1] = -sp->n[1];
  sp->c = sp->n[0] * pa[0] + sp->n[1] * pa[1];
  sp->slack = 1e-12 * scale + 4 * dev;
  sp->sides = away ? 1 : 2;
}
// The stretch from parameter ta (point pa) to tb (point pb) as a span; false when it cannot be had.
bool Model::span(double ta, const double pa[3], double tb, const double pb[3], Span *sp) const {
  if (kind == kLine) {
    sp->arc = false;
    for (int k = 0; k < 2; ++k)
      sp->a[k] = pa[k], sp->b[k] = pb[k], sp->lo[k] = std::min(pa[k], pb[k]), sp->hi[k] = std::max(pa[k], pb[k]);
    chord(pa, pb, nullptr, sp);
    return true;
  }
  if (kind != kArc) return false;
  const double full = std::fabs(arc.sweep);
  // Angles along the arc; one a rounding short of a turn at the start is the start.
  const auto along = [&](double t, const double p[3], double at_end) {
    if (t <= t0) return 0.0;
    if (t >= t1) return at_end;
    const double a = arc.angle(p);
    return a > full && 2 * M_PI - a < 1e-9 ? 0.0 : a;
  };
  const double fa = along(ta, pa, full), fb = along(tb, pb, full);
  if (!(fa <= fb && fb <= full)) return false;
  sp->arc = true;
  Arc &c = sp->circle;
  c = arc;
  c.a0 = arc.a0 + (arc.sweep < 0 ? -fa : fa), c.sweep = arc.sweep < 0 ? fa - fb : fb - fa;
  for (int k = 0; k < 2; ++k) c.ends[0][k] = pa[k], c.ends[1][k] = pb[k];
  c.box(sp->lo, sp->hi);
  // Short of a half turn, the arc lies beyond its chord from the centre.
  sp->sides = 0;
  if (std::fabs(c.sweep) < 0.9 * M_PI) chord(pa, pb, arc.c, sp);
  return true;
}

namespace {

// An item by the centre of its box, and its place in the order it came.
struct Centre {
  double c[2];
  std::size_t at;
};

// Orders the items [b, e) so that the tree of fours built over them by their order puts those that lie together
// under one node: a subtree of `cap` items (a power of four, at least e - b) takes its four quarters in turn, each
// split off where the items' centres spread most, across x or y. The quarters' bounds fall at multiples of cap / 4
// from b, where the nodes of the level below begin.
void order_by_position(Centre *g, std::size_t b, std::size_t e, std::size_t cap) {
  while (cap > 1 && e - b <= cap / 4) cap /= 4;
  if (e - b <= 1 || cap <= 1) return;
  const std::size_t quarter = cap / 4;
  const auto split = [g](std::size_t from, std::size_t at, std::size_t to) {
    if (at <= from || at >= to) return;
    double lo[2] = {INFINITY, INFINITY}, hi[2] = {-INFINITY, -INFINITY};
    for (std::size_t i = from; i < to; ++i)
      for (int k = 0; k < 2; ++k) lo[k] = std::min(lo[k], g[i].c[k]), hi[k] = std::max(hi[k], g[i].c[k]);
    const int k = hi[0] - lo[0] >= hi[1] - lo[1] ? 0 : 1;
    // Ties go by the order the items came in, so that the tree is the same whatever the sort's own order.
    std::nth_element(g + from, g + at, g + to, [k](const Centre &x, const Centre &y) {
      return x.c[k] != y.c[k] ? x.c[k] < y.c[k] : x.at < y.at;
    });
  };
  split(b, b + 2 * quarter, e);
  split(b, b + quarter, std::min(e, b + 2 * quarter));
  split(b + 2 * quarter, b + 3 * quarter, e);
  for (std::size_t q = 0; q < 4 && b + q * quarter < e; ++q)
    order_by_position(g, b + q * quarter, std::min(e, b + (q + 1) * quarter), quarter);
}

}  // namespace

void BoxTree::build() {
  if (level_.empty()) return;
  stack_levels();
  // The leaves grouped by where they lie rather than along the chain where look-ups in the chain's order would
  // visit many more nodes than they find leaves: a chain that winds round (a spiral, the nested turns of a
  // contour) puts a whole turn under one node, and every look-up inside it visits every turn. Along a chain that
  // runs on, its neighbours lie together in its own order, and the grouping would only cost its selections.
  if (level_[0].size() > kFan && !ordered_ && tangled()) {
    level_.resize(1);
    order_leaves();
    stack_levels();
  }
}

void BoxTree::order_leaves() {
  std::vector<Node> &leaves = level_[0];
  const std::size_t n = leaves.size();
  std::vector<Centre> centres(n);
  for (std::size_t i = 0; i < n; ++i) {
    centres[i].at = i;
    // A box unbounded both ways has no centre: put anywhere, it is found as well, and the sort stays ordered.
    for (int k = 0; k < 2; ++k) {
      const double c = 0.5 * leaves[i].lo[k] + 0.5 * leaves[i].hi[k];
      centres[i].c[k] = std::isnan(c) ? 0.0 : c;
    }
  }
  std::size_t cap = 1;
  while (cap < n) cap *= kFan;
  order_by_position(centres.data(), 0, n, cap);
  if (!skipped_) {
    ids_.resize(n);
    for (std::size_t i = 0; i < n; ++i) ids_[i] = static_cast<int>(i);
  }
  // Each leaf and its number put in its place in turn along each cycle of the order, without a second array.
  std::vector<bool> placed(n, false);
  for (std::size_t r = 0; r < n; ++r) {
    if (placed[r] || centres[r].at == r) continue;
    const Node held = leaves[r];
    const int held_id = ids_[r];
    std::size_t at = r;
    for (std::size_t from = centres[at].at; from != r; at = from, from = centres[at].at) {
      leaves[at] = leaves[from], ids_[at] = ids_[from];
      placed[at] = true;
    }
    leaves[at] = held, ids_[at] = held_id;
    placed[at] = true;
  }
  ordered_ = true;
}

void BoxTree::stack_levels() {
  std::size_t levels = 1;
  for (std::size_t n = level_[0].size(); n > 1; n = (n + kFan - 1) / kFan) ++levels;
  level_.reserve(levels);
  while (level_.back().size() > 1) {
    const std::vector<Node> &below = level_.back();
    std::vector<Node> here((below.size() + kFan - 1) / kFan);
    for (std::size_t i = 0; i < here.size(); ++i) {
      const std::size_t first = kFan * i, last = std::min(first + kFan, below.size());
      here[i] = below[first];
      for (std::size_t c = first + 1; c < last; ++c) {
        for (int k = 0; k < 2; ++k)
          here[i].lo[k] = std::min(here[i].lo[k], below[c].lo[k]), here[i].hi[k] = std::max(here[i].hi[k], below[c].hi[k]);
        here[i].reach = std::max(here[i].reach, below[c].reach);
      }
    }
    level_.push_back(std::move(here));
  }
}

// Depth first, each node's children taken from the last, a child tested before it waits: kFan - 1 waiting nodes a
// level at most. The leaves come out in the order the search meets them, from the last one back. A parent's box
// holds its children's and its reach is theirs at most, so that every leaf that passes is reached. The count of
// the nodes above the leaves that pass.
template <typename Leaf>
std::size_t BoxTree::walk(const double lo[2], const double hi[2], double bound, Leaf leaf) const {
  if (level_.empty() || level_[0].empty()) return 0;
  const auto passes = [&](const Node &node) {
    const double r = bound + node.reach;
    return r > 0 && node.gap2(lo, hi) < r * r * (1 + 1e-12);
  };
  const int root = static_cast<int>(level_.size()) - 1;
  if (!passes(level_[root][0])) return 0;
  if (root == 0) return leaf(std::size_t{0}), 0;
  // Left unset until pushed: a pair's own constructor would clear the whole stack at every look-up.
  struct Waiting {
    int lv;
    std::size_t i;
  };
  std::array<Waiting, kFan * 64 + 2> stack;
  std::size_t top = 0, nodes = 0;
  stack[top++] = {root, 0};
  while (top > 0) {
    const auto [lv, i] = stack[--top];
    ++nodes;
    const std::vector<Node> &below = level_[lv - 1];
    const std::size_t first = kFan * i, last = std::min(first + kFan, below.size());
    if (lv == 1) {
      for (std::size_t c = last; c-- > first;)
        if (passes(below[c])) leaf(c);
      continue;
    }
    for (std::size_t c = first; c < last; ++c)
      if (passes(below[c])) stack[top++] = {lv - 1, c};
  }
  return nodes;
}

// A look-up whose leaves lie together passes about a third as many nodes above them as it finds leaves, and a few
// a level about its ends; one that a tree in the chain's order answers by nodes by the dozen a level, from every
// turn of a chain winding round it, is worth the grouping by position. Asked of a sample of leaves spread along
// the chain, each by its own box, so that the cost stays a small share of the grouping's.
bool BoxTree::tangled() const {
  const std::size_t n = level_[0].size(), samples = std::min<std::size_t>(n, 16);
  const std::size_t above = level_.size() - 1;
  std::size_t nodes = 0, leaves = 0;
  for (std::size_t s = 0; s < samples; ++s) {
    // What reaches it, or where boxes reach nothing (fills, stretches), what comes within its own size.
    const Node &q = level_[0][(2 * s + 1) * n / (2 * samples)];
    const double size = std::max(q.hi[0] - q.lo[0], q.hi[1] - q.lo[1]);
    nodes += walk(q.lo, q.hi, q.reach > 0 || !std::isfinite(size) ? 0.0 : size, [&](std::size_t) { ++leaves; });
  }
  return nodes > leaves / 2 + 4 * above * samples;
}

void BoxTree::near(const double lo[2], const double hi[2], double bound, std::vector<int> *found) const {
  found->clear();
  walk(lo, hi, bound, [&](std::size_t leaf) { found->push_back(id(leaf)); });
}

std::vector<int> BoxTree::near(const double lo[2], const double hi[2], double bound) const {
  std::vector<int> found;
  found.reserve(64);
  near(lo, hi, bound, &found);
  // Leaves grouped by position come out in no order along the chain: handed back from the last item, so that
  // whatever takes them in turn meets them in one order however they lie.
  if (ordered_) std::sort(found.begin(), found.end(), std::greater<int>());
  return found;
}

}  // namespace bsoffset::clearance
