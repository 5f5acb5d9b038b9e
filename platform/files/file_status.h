// What the device reports of a host file's status: its attributes and its times as file times.
// Shared by handles, the folder listing and the calls by name, which must all report a file alike.
#pragma once

#include <sys/stat.h>
#include <time.h>

#include "platform/base/types.h"

namespace nvfs {

// Nobody may write the file: the device's read-only attribute.
bool IsReadOnlyMode(mode_t m);
DWORD AttributesOf(const struct stat& st);

void ToFileTime(const struct timespec& ts, FILETIME* ft);
struct timespec FromFileTime(const FILETIME& ft);
// The birth time where the file system keeps one, else the last write time: of the entry `name`
// in folder fd (a link not followed), or without a name of the open file fd itself.
struct timespec BirthOrWrite(int fd, const char* name, const struct stat& st);

}  // namespace nvfs
