// The entry point of a shared library of the device. On the handheld the loader calls a
// library's DllMain when a process loads it and when the process lets go of it; here the library
// entry shim (platform_dll, linked into every shared library of the suite) calls it from the
// library's load and unload, with the library's own module handle.
#pragma once

#include "platform/base/types.h"

#define DLL_PROCESS_DETACH 0
#define DLL_PROCESS_ATTACH 1
#define DLL_THREAD_ATTACH 2
#define DLL_THREAD_DETACH 3

// Every shared library of the suite defines it. Thread attach and detach are never reported.
BOOL DllMain(HINSTANCE hinstDLL, DWORD fdwReason, LPVOID lpvReserved);
