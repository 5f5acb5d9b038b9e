// Start-up of a process of the device: records the one command-line text the process was
// started with (GetCommandLineW, WinMain's argument) and sets the layer up. Called by the
// program entry shim and by the test programs' main, never by the suite's code.
#pragma once

namespace nvk {

// argv[1], when present, is the whole command-line text given to CreateProcess.
void InitProcess(int argc, char** argv);

}  // namespace nvk
