// "/rebuildimageicons": after the user changed a map's crop or the icon size, the icons and
// thumbnails of every saved map are made again from the cached pictures, without downloading.
#pragma once

// For every location enabled for updates (the home location always), every enabled map whose
// cached picture of the current frame loads gets its icon and thumbnail made anew.
void RebuildImageIcons();
