// What the core library's text drawing uses of the skin engine: the text style of a skin object
// and the two colours that the skin colour words "TODAY" and "HIGHLIGHTTEXT" stand for.
// Colours are Windows colour values (0x00bbggrr).
#pragma once

#include "platform/base/types.h"

// A glow colour that stands for the inverse of the text colour.
#define SKIN_GLOW_COLOUR_INVERSE 0xFFFFFFFFu

struct SkinTextStyle {
  bool upperCase = false;
  bool lowerCase = false;
  bool shadow = false;
  bool glow = false;
  // Pixels the glow reaches beyond the letters.
  int glowExpand = 1;
  DWORD textColour = 0;
  // The colour was given as "TODAY": the theme's text colour is drawn instead.
  bool themeColour = false;
  DWORD glowColour = SKIN_GLOW_COLOUR_INVERSE;
};

// The colours of "TODAY" and "HIGHLIGHTTEXT"; initially grey (128, 128, 128) and light blue
// (192, 192, 255).
extern DWORD SkinTodayTextColour;
extern DWORD SkinHighlightTextColour;
