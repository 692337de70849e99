// A curve traced as a polyline, and the polyline's segments filed on a grid of square cells, so that the distance
// of many points from a line of a million points is asked of the few segments near each: the oracles of long
// offsets and their benchmarks.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <unordered_map>
#include <vector>

#include "bspline/bspline.h"

// The distance from a point to the nearest segment within reach, else infinite. The polyline is x, y pairs; the
// grid keeps its own copy.
class SegmentGrid {
 public:
  SegmentGrid(const std::vector<double> &xy, double cell) : xy_(xy), cell_(cell) {
    for (std::size_t k = 0; k + 3 < xy_.size(); k += 2) {
      const double *a = &xy_[k];
      for (long i = Cell(std::min(a[0], a[2])); i <= Cell(std::max(a[0], a[2])); ++i)
        for (long j = Cell(std::min(a[1], a[3])); j <= Cell(std::max(a[1], a[3])); ++j)
          cells_[Key(i, j)].push_back(k);
    }
  }
  double Distance(double x, double y, double reach) const {
    const long r = static_cast<long>(std::ceil(reach / cell_)), i0 = Cell(x), j0 = Cell(y);
    double best = INFINITY;
    for (long i = i0 - r; i <= i0 + r; ++i)
      for (long j = j0 - r; j <= j0 + r; ++j) {
        const auto at = cells_.find(Key(i, j));
        if (at == cells_.end()) continue;
        for (std::size_t k : at->second) {
          const double *a = &xy_[k], dx = a[2] - a[0], dy = a[3] - a[1], l2 = dx * dx + dy * dy;
          const double t = l2 > 0 ? std::clamp(((x - a[0]) * dx + (y - a[1]) * dy) / l2, 0.0, 1.0) : 0.0;
          best = std::min(best, std::hypot(x - a[0] - t * dx, y - a[1] - t * dy));
        }
      }
    return best <= reach ? best : INFINITY;
  }

 private:
  long Cell(double v) const { return static_cast<long>(std::floor(v / cell_)); }
  static long long Key(long i, long j) { return (static_cast<long long>(i) << 32) ^ (j & 0xffffffffLL); }
  std::vector<double> xy_;
  double cell_;
  std::unordered_map<long long, std::vector<std::size_t>> cells_;
};

// The curve traced at `per` points a knot interval (its ends included), as x, y pairs.
inline std::vector<double> Trace(const VOQbsp_curve *cv, int per) {
  std::vector<double> xy;
  const int k = cv->order, n = cv->num_poles;
  double p[3];
  int rc = 0;
  for (int s = k - 1; s < n; ++s) {
    const double a = cv->knots[s], b = cv->knots[s + 1];
    for (int j = 0; j < per && b > a; ++j) {
      BScveval_n(cv, a + (b - a) * j / per, 0, p, &rc);
      xy.insert(xy.end(), {p[0], p[1]});
    }
  }
  BScveval_n(cv, cv->knots[n], 0, p, &rc);
  xy.insert(xy.end(), {p[0], p[1]});
  return xy;
}

