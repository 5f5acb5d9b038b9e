// Skytune's shell: the start (one instance, the updater's presence marker held for the whole
// run, the options loaded), the main window with its menu and its list of eight option
// categories, the commands of the main menu, and the end.
#pragma once

#include "platform/base/types.h"
#include "platform/draw/gdi.h"
#include "platform/window/window.h"

// The whole run of the program; its exit code.
int RunSettingsProgram(HINSTANCE instance, LPCWSTR commandLine);
// False when another instance runs (it is given the command line and brought forward; when it
// does not take the line, or the line asks for nothing that can be done, the program says so and
// exits with 1) or the main window cannot be made.
bool InitInstance(HINSTANCE instance, int show, LPCWSTR commandLine = nullptr);
LRESULT MainWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// A command of the main window; false when nobody handled it.
bool ProcessCommand(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// At the end through the main window: the records this run changed, then "Options Changed".
void NVSettingsShutdown();
// Ends the message loop with the exit code; from now on no command line is taken over.
void EndSettingsProgram(int exitCode = 0);
// The end of an import (or of a start's request that could not be done, exit code 1) that ends
// the program: it ends, unless command lines were handed over meanwhile, which then run with
// the program staying open.
void EndProgramAfterImport(int exitCode = 0);
// The program's font of the given weight at the screen's DPI: Tahoma, 12 pixels at 96 DPI. The
// pages are laid out for it, so the screen tests draw them with it too.
HFONT MakeProgramFont(int weight);
