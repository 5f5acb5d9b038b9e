// The console's start and end: the command line, the hand-over to a console that already runs,
// the message loop and the clean-up that every way out goes through. They sit at the top, over
// the main window they create and the shell they set up.
#pragma once

#include "core/text/SharedString.h"
#include "platform/base/types.h"
#include "platform/window/window.h"

// The program: start, message loop, end. Returns the exit code.
int RunConsole(HINSTANCE instance, LPCWSTR commandLine);

// What the command line asks for.
struct CConsoleRequest {
  int location = -1;
  int viewType = -1;
  int viewState = -1;
  SharedString skin;
  // False when a view or a state is followed by more words, a form the console does not know.
  bool understood = true;
};
// Reads "L V S", "L V", "L" or "L skin", each number a whole word; a skin name is looked for as
// given, in the skins folder and in its folder "47002".
[[nodiscard]] CConsoleRequest ParseConsoleCommandLine(LPCWSTR commandLine);
// Tells (logged, and in a message box) a request that is not understood or names a location
// beyond the stored list; true then, and the start ends with exit code 1.
bool TellIfConsoleRequestRefused(const CConsoleRequest& request, LPCWSTR commandLine);

// True when a running console was found and handed the request.
bool IsAnotherInstanceAlreadyRunning(int location, int viewType, int viewState, LPCWSTR skin);

void ExitCleanUp();

[[nodiscard]] WPARAM PackViewAndLocation(int viewType, int location);
void UnpackViewAndLocation(WPARAM packed, int* viewType, int* location);

// Ends the console at once (after the data worker has left), with exit code 0.
[[noreturn]] void EndConsoleProcess();
