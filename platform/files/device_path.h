// Device paths to host paths under fs/, shared by every call of the files area that takes a
// path. The public side (HostPath, MapPath, DevicePath) is declared in files.h.
#pragma once

#include <string>
#include <vector>

#include "platform/base/types.h"

namespace nvfs {

// Splits a device path into components. Wildcards are allowed only where the caller says
// (the pattern of FindFirstFile). Returns an error code.
DWORD SplitDevicePath(const char16_t* path, std::vector<std::u16string>* parts,
                      bool allowWildcardsInLast = false);

// How much of a path must exist: all of it, its folder (a name about to be made), or nothing.
enum class Need { kAll, kFolder, kNothing };

// Maps components to a host path under fs/. Returns "" and sets the last error on failure.
std::string Resolve(const std::vector<std::u16string>& parts, Need need);

// The device path names fs/ itself.
bool IsRootPath(const char16_t* path);

// fs/, made when it is missing.
std::string FsRootEnsured();

// The host path without its last component.
std::string Parent(const std::string& host);

}  // namespace nvfs
