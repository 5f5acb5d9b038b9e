// The icons of the program: each handle names one straight-ARGB image, so that image lists can
// take an icon in and make one, and a stale or foreign handle is told apart from a live one.
#pragma once

#include "platform/controls/argb_pixels.h"
#include "platform/base/types.h"

namespace nvctl {

[[nodiscard]] HICON NewIcon(ArgbImage image);
// A copy of the icon's pixels; false for a handle that names no live icon.
[[nodiscard]] bool IconPixels(HICON icon, ArgbImage* out);
[[nodiscard]] bool DeleteIcon(HICON icon);

}  // namespace nvctl
