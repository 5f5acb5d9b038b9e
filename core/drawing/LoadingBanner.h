// The start-up banner that the console and the Today item paint while they load: the "loading"
// text (language string 30003) beside or below the suite's loading picture (graphics library
// picture 133). A rectangle taller than 150 pixels (at 96 DPI) puts the picture at the top
// centre with the text below it; a flatter one puts the picture at the left with the text
// centred beside it.
#pragma once

#include "nvtexts/TextNames.h"
#include "platform/base/types.h"
#include "platform/draw/gdi.h"

// The language string of the banner's text and its built-in fallback.
#define NV_LOADING_TEXT_ID kTextLoading
#define NV_LOADING_TEXT u"Nimbova loading..."
// The graphics library picture of the banner.
#define NV_LOADING_PICTURE_ID 133

// Paints the banner into the rectangle. The caller's object (a brush or font of its paint
// code; may be null) is selected into the DC while the banner is drawn and the DC's previous
// one selected back afterwards. The background mode is left transparent.
void DrawLoadingBanner(HDC dc, int left, int top, int right, int bottom, HGDIOBJ object);
