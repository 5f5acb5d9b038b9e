// about.exe's run from start to end: one instance at a time (a new start ends the running one),
// the program-wide set-up, the texts, the screen, and "Nimbova Options Changed" when it closes.
#pragma once

#include "platform/base/types.h"

// Returns the program's exit code, 0.
int RunAboutProgram(HINSTANCE instance);
