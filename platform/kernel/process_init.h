// Start-up of a process of the device: records the one command-line text the process was
// started with (GetCommandLineW, WinMain's argument) and sets the layer up. Called by the
// program entry shim and by the test programs' main, never by the suite's code.
#pragma once

namespace nvk {

// argv[1], when present, is the whole command-line text given to CreateProcess. The layer's
// whole start-up, so it is defined by the layer's top floor (platform/startup/startup.cpp): it
// hands the lower floors what they leave to the floors above (the standard control classes, the
// serial ports behind CreateFile, the host window that shows the screen), then runs
// StartKernelProcess.
void InitProcess(int argc, char** argv);

// The kernel's part of the start-up: the command line, the heap and this program's record.
void StartKernelProcess(int argc, char** argv);

}  // namespace nvk
