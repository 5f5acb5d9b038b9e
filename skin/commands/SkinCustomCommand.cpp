// Running the command of a skin's touch area or sub-view (see the header for why the command
// comes in two forms).
#include "skin/commands/SkinCustomCommand.h"

bool HandleCustomCommand(CSkinLayout* layout, LPCWSTR skinCommand, LPCWSTR command, bool run) {
  (void)layout;
  (void)skinCommand;
  (void)command;
  (void)run;
  return false;
}
