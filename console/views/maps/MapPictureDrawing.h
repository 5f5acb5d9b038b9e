// Drawing a large map picture at the zoom asked without a bitmap of the whole picture beside it:
// the Maps view keeps only the decoded picture, and each rendering scales the part of it that
// falls inside the view.
#pragma once

#include "platform/base/types.h"
#include "platform/draw/gdi.h"

class CxImage;

// Draws picture stretched to width x height with its top-left corner at x, y onto out, whose
// drawable area is bounds, pixel for pixel as a HALFTONE stretch from a bitmap of the whole
// picture would. Only the source rows and columns that reach bounds are made into a bitmap, a
// band of about bandPixels source pixels at a time (reference: a DC to make the bands compatible
// with). out has no clip of its own
// (the bands' clips are taken off again). False when a band could not be made (what was drawn
// stays). The picture is read only.
bool DrawPictureStretched(HDC reference, HDC out, const RECT& bounds, CxImage& picture, int x, int y,
                          int width, int height, int bandPixels = 1024 * 1024);
