// What the home-screen item does with a command of its popup menu (or of a skin's touch area):
// its own commands (locations, rotation, skins, the item's extras, starting the console, the
// settings program, the about screen and the updater's add-location runs) and everything else
// through the console's command dispatcher, which both programs share.
#pragma once

#include "platform/base/types.h"

namespace today {

// Carries out the command; updatePending is handed to the console's dispatcher. True when some
// part of the item or the dispatcher knew the command.
bool OnCommand(UINT command, LPARAM lParam, bool updatePending);

}  // namespace today
