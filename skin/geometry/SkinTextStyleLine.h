// The text-style line of skin objects: face, size, style words, colour and angle, read into the
// core library's SkinTextStyle that the text renderer draws with.
#pragma once

#include <string>

#include "core/drawing/SkinServices.h"

// The style starts from its defaults. True when face, size, style words and colour all read
// (the angle is optional); a null line or style gives false.
[[nodiscard]] bool ParseTextStyle(const std::u16string* line, SkinTextStyle* style);
