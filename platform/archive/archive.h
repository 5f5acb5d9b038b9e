// Password-protected ZIP archives: the suite's data archives of places and weather stations are
// ZIP files whose entries are encrypted with a password. The calls follow the walk the suite
// makes through such an archive (open, step through the entries, open one with or without its
// password, read it in pieces, close); the archive is named by its device path.
#pragma once

#include "platform/base/types.h"

typedef struct NvZipArchive* HZIPARCHIVE;

// Opens the archive at the device path and stands on its first entry; null when it cannot be
// read as a ZIP archive.
HZIPARCHIVE ZipArchiveOpen(LPCWSTR devicePath);
// The number of entries.
DWORD ZipArchiveEntryCount(HZIPARCHIVE archive);
// The current entry's name (8-bit, terminated, cut to the buffer) and uncompressed size.
BOOL ZipArchiveEntryInfo(HZIPARCHIVE archive, char* name, DWORD nameSize, DWORD* size);
// Steps to the next entry; FALSE at the end or on a damaged directory.
BOOL ZipArchiveNextEntry(HZIPARCHIVE archive);
// Opens the current entry for reading, with its password when one is given.
BOOL ZipArchiveOpenEntry(HZIPARCHIVE archive, const char* password);
// Reads up to size bytes of the open entry: the count read, 0 at its end, below 0 on an error
// (a wrong password shows here).
int ZipArchiveRead(HZIPARCHIVE archive, void* buffer, DWORD size);
// Closes the open entry; FALSE when its check sum did not match what was read.
BOOL ZipArchiveCloseEntry(HZIPARCHIVE archive);
void ZipArchiveClose(HZIPARCHIVE archive);
