// The ZIP archives on minizip (zlib's unzip library), with the device path turned into the host
// path of the device's file system.
#include "platform/archive/archive.h"

#include <minizip/unzip.h>

#include <new>
#include <string>

#include "platform/files/files.h"

struct NvZipArchive {
  unzFile file;
};

HZIPARCHIVE ZipArchiveOpen(LPCWSTR devicePath) {
  if (!devicePath) return nullptr;
  std::string host = nvfs::HostPath(devicePath, false);
  if (host.empty()) return nullptr;
  unzFile file = unzOpen(host.c_str());
  if (!file) return nullptr;
  NvZipArchive* archive = new (std::nothrow) NvZipArchive{file};
  if (!archive) unzClose(file);
  return archive;
}

DWORD ZipArchiveEntryCount(HZIPARCHIVE archive) {
  unz_global_info info = {};
  if (!archive || unzGetGlobalInfo(archive->file, &info) != UNZ_OK) return 0;
  return static_cast<DWORD>(info.number_entry);
}

BOOL ZipArchiveEntryInfo(HZIPARCHIVE archive, char* name, DWORD nameSize, DWORD* size) {
  if (!archive) return FALSE;
  unz_file_info info = {};
  if (unzGetCurrentFileInfo(archive->file, &info, name, name ? nameSize : 0, nullptr, 0, nullptr,
                            0) != UNZ_OK)
    return FALSE;
  if (name && nameSize > 0) name[nameSize - 1] = 0;
  if (size) *size = static_cast<DWORD>(info.uncompressed_size);
  return TRUE;
}

BOOL ZipArchiveNextEntry(HZIPARCHIVE archive) {
  return archive && unzGoToNextFile(archive->file) == UNZ_OK;
}

BOOL ZipArchiveOpenEntry(HZIPARCHIVE archive, const char* password) {
  if (!archive) return FALSE;
  int result = password ? unzOpenCurrentFilePassword(archive->file, password)
                        : unzOpenCurrentFile(archive->file);
  return result == UNZ_OK;
}

int ZipArchiveRead(HZIPARCHIVE archive, void* buffer, DWORD size) {
  if (!archive || !buffer) return -1;
  return unzReadCurrentFile(archive->file, buffer, size);
}

BOOL ZipArchiveCloseEntry(HZIPARCHIVE archive) {
  return archive && unzCloseCurrentFile(archive->file) == UNZ_OK;
}

void ZipArchiveClose(HZIPARCHIVE archive) {
  if (!archive) return;
  unzClose(archive->file);
  delete archive;
}
