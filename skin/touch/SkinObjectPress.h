// A press of a skin's touchable object chosen with the keys (the console's Enter key, the
// home-screen item's action key): the sub-view, touch area or conditional body that holds the
// object index runs its command.
#pragma once

class CSkinLayout;

// True when an object of that index handled the press; false for a layout without objects, an
// index below 0, no command that runs, or an object kind that takes no press (logged).
[[nodiscard]] bool ObjectHasBeenPressed(CSkinLayout* layout, int index);
