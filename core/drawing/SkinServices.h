// The text style of a skin object and the two colours that the skin colour words "TODAY" and
// "HIGHLIGHTTEXT" stand for. The core library's styled-text drawing reads them, so they live
// here; the skin engine (skin/) parses skin lines into them and never keeps a copy of its own.
// Colours are Windows colour values (0x00bbggrr).
#pragma once

#include <string>

#include "platform/base/types.h"

// A glow colour that stands for the inverse of the text colour.
#define SKIN_GLOW_COLOUR_INVERSE 0xFFFFFFFFu

struct SkinTextStyle {
  SkinTextStyle() { SetDefaults(); }
  // Every field back to its default; the face becomes empty (the default face).
  void SetDefaults();

  // Font size in points, after the size factor of the style line.
  float size = 7.5f;
  // Font face; empty means the default face.
  std::u16string face;
  int weight = 400;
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
  // Text angle in degrees, counter-clockwise.
  int angle = 0;
  bool italic = false;
  bool underline = false;
};

// The colours of "TODAY" and "HIGHLIGHTTEXT"; initially grey (128, 128, 128) and light blue
// (192, 192, 255).
[[nodiscard]] DWORD GetSkinTodayTextColour();
[[nodiscard]] DWORD GetSkinHighlightTextColour();
void SetSkinTodayTextColour(DWORD colour);
void SetSkinHighlightTextColour(DWORD colour);
