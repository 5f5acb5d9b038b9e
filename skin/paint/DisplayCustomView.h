// Painting a loaded skin layout for one location into a rectangle of a device context: the
// console's custom views call it for their root layout, and nested windows, sub-views and
// conditional objects for their child layouts (through the paint context's paintLayout, as they
// sit on floors below this one).
#pragma once

#include "skin/layout/SkinPaintRequest.h"

class CSkinLayout;

// Takes the location list's lock and then the layout's for the whole paint. Shows the no-skin
// page for a layout without a file or one that does not load, and the no-data page for a root
// layout whose location has neither forecast nor current conditions yet.
void DisplayCustomView(CSkinLayout* layout, const SkinPaintRequest& request);
