// The fraction rule of gauges. Wrapping uses fmod rather than repeated steps, so a huge value
// cannot keep the painter busy, yet lands where stepping would have put it.
#include "skin/geometry/SkinFraction.h"

#include <algorithm>
#include <cmath>

float ValueToFraction(float value, float boundA, float boundB, bool wrap) {
  if (!std::isfinite(value) || !std::isfinite(boundA) || !std::isfinite(boundB))
    return 0.0f;
  if (boundA == boundB)
    return value;
  float lo = std::min(boundA, boundB);
  float hi = std::max(boundA, boundB);
  float span = hi - lo;
  if (wrap && (value > hi || value < lo)) {
    float rest = std::fmod(value - lo, span);
    if (value > hi)
      value = rest == 0.0f ? hi : lo + rest;
    else
      value = rest == 0.0f ? lo : lo + rest + span;
  }
  return (value - lo) / span;
}
