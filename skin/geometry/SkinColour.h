// Colours written in skin lines: three numbers "r-g-b", or the words that name the colours of
// the screen's theme (TODAY, HIGHLIGHTTEXT, HIGHLIGHT).
#pragma once

#include <string>

#include "platform/base/types.h"
#include "platform/draw/gdi.h"

// False for a text that names no colour. The system-colour flag is set for "TODAY" only: its
// text is then drawn in the theme's colours (highlighted text in the HIGHLIGHTTEXT colour).
[[nodiscard]] bool ParseSkinColor(const std::u16string& text, COLORREF& colour, bool& systemColour);
