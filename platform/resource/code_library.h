// Shared libraries of code that a program loads by device path (the home-screen host loads its
// items this way). Internal to the resource area: LoadLibraryW hands an ELF shared library here
// and keeps bundles for itself; FreeLibrary and GetProcAddressW ask here first.
#pragma once

#include <string>

#include "platform/base/types.h"

namespace nvres {

// Whether the open file is an ELF shared library (not a program: a program names an interpreter).
// Reads from the start of fd and leaves its offset where it is not needed again.
[[nodiscard]] bool IsSharedLibraryFile(int fd);
// Maps the library at the host path and runs its start-up code. The module handle is the
// library's base address, which is also what its own entry point is given. The same file loaded
// again counts one more use. Null with ERROR_BAD_EXE_FORMAT when the loader refuses it.
[[nodiscard]] HMODULE LoadCodeLibrary(const std::string& hostPath);
// Drops one use; the last one unloads the library. False when the handle is no code library.
[[nodiscard]] bool FreeCodeLibrary(HMODULE module);
// Whether the handle is a loaded code library.
[[nodiscard]] bool IsCodeLibrary(HMODULE module);

}  // namespace nvres
