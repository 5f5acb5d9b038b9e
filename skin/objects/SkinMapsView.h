// Where the host program's Maps view sits in its view list, for the map thumbnails of image
// objects, whose taps open that view on their map. The skin engine cannot see the console's
// view list (the home-screen item has none), so the console points this at its view-type table.
#pragma once

// The console's entry for the Maps view; null in a program without a view list.
extern const int* g_SkinMapsViewIndex;

// The Maps view's index in the host's view list; -1 while there is none.
[[nodiscard]] int SkinMapsViewIndex();
