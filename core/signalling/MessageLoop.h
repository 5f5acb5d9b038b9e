// The main loop of a program's window thread, one for every program of the suite that has a
// window: messages are translated and dispatched until WM_QUIT, whose code the program ends with.
#pragma once

// The WM_QUIT message's exit code, or 0 when the queue could not be read.
int RunMessageLoop();
