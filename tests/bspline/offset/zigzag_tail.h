// A quadratic or cubic whose control polygon runs as a gentle wave and ends in a zig-zag whose corners each make a
// loop of the offset, drawn by its number t: the span offset's sweep of such curves and the rows that pin one of
// them draw the same curve.
#pragma once

#include <cmath>
#include <random>
#include <vector>

struct ZigZagTail {
  int order = 3, n = 0, tail = 0;
  double d = 0;                      // an offset distance about the zig-zag's height
  std::vector<double> poles, knots;  // x y z; clamped, uniform

  // rng is seeded for t here and carries on for what the caller draws next.
  ZigZagTail(int t, std::mt19937 &rng) {
    rng.seed(151 + 7919 * t);
    std::uniform_real_distribution<double> unit(0, 1);
    order = 3 + (t / 3) % 2, n = 30 + static_cast<int>(unit(rng) * 120);
    tail = 6 + static_cast<int>(unit(rng) * n / 3);
    const double noise = std::pow(10.0, -3 + 1.5 * unit(rng)), wave = 0.2 + 0.4 * unit(rng);
    d = 0.5 + 0.6 * unit(rng);
    double x = 0;
    for (int i = 0; i < n; ++i) {
      const bool zig = i >= n - tail;
      x += zig ? 1.6 + 0.8 * unit(rng) : 0.8 + 0.4 * unit(rng);
      const double y = zig ? ((n - i) % 2 ? 1 : -1) * (1.1 + 0.8 * unit(rng)) : wave * std::sin(0.17 * i);
      poles.insert(poles.end(), {x + noise * (unit(rng) - 0.5), y + noise * (unit(rng) - 0.5), 0});
    }
    knots.assign(order, 0.0);
    for (int i = order; i < n; ++i) knots.push_back(i - order + 1);
    knots.insert(knots.end(), order, n - order + 1);
  }
};
