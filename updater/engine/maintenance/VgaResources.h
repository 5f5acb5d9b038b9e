// "/deletevgaresources": the installer ships the graphics of both screen kinds; this removes
// the ones the device's screen never uses, to save storage on a small device.
#pragma once

// On a screen that is not high-resolution the user is asked whether to delete the VGA icons
// (the "_vga" pictures of the default icons, the VGA icon library, and the installation's icon
// sets larger than the largest size the screen draws, with their registration); the sets the
// screen's sizes use stay. Then the graphics library of the other screen kind is deleted
// whatever the answer.
void DeleteVGAResourcesThatAreNotNeeded();
