// How many times its default count of cases an oracle sweep draws: STYLESRV_ORACLE_SCALE where that is set, and at
// least once.
#pragma once

#include <algorithm>
#include <cstdlib>

inline int oracle_scale() {
  const char *scale = std::getenv("STYLESRV_ORACLE_SCALE");
  return scale ? std::max(1, std::atoi(scale)) : 1;
}
