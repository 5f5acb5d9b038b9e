// Device paths as the calls of the files area take them: split, checked, and walked down fs/.
// The public side (HostPath, MapPath, DevicePath) is declared in files.h.
#pragma once

#include <string>
#include <vector>

#include "platform/base/types.h"
#include "platform/files/device_walk.h"

namespace nvfs {

// Splits a device path into components. Wildcards are allowed only where the caller says
// (the pattern of FindFirstFile). Returns an error code.
DWORD SplitDevicePath(const char16_t* path, std::vector<std::u16string>* parts,
                      bool allowWildcardsInLast = false);

// Splits and walks a device path. False with the thread's last error set.
[[nodiscard]] bool ResolveDevicePath(const char16_t* path, Need need, Leaf leaf, DeviceEntry* out);

// The device path names fs/ itself.
bool IsRootPath(const char16_t* path);

// fs/, made when it is missing.
std::string FsRootEnsured();

// The canonical host path of an existing file, "" when there is none.
std::string RealPath(const std::string& p);

// The host path without its last component.
std::string Parent(const std::string& host);

}  // namespace nvfs
