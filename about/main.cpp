// about.exe: the suite's about screen.
#include "about/AboutProgram.h"
#include "platform/kernel/process.h"

int WinMain(HINSTANCE instance, HINSTANCE, LPWSTR, int) { return RunAboutProgram(instance); }
