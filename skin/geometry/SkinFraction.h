// Where a value lies between two bounds, as a fraction: gauges, needles and turned images all
// place a weather value on their scale through this one rule.
#pragma once

// (v - lo) / (hi - lo) with lo and hi the smaller and larger bound; equal bounds give the value
// itself. With wrap the value is first brought into the bounds by whole spans (a value above
// the range lands in (lo, hi], one below it in [lo, hi)). A value or bound that is infinite or
// not a number gives 0: it places nothing anywhere sensible.
[[nodiscard]] float ValueToFraction(float value, float boundA, float boundB, bool wrap);
