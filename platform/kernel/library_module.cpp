// Which file a shared library of the device was loaded from: the handheld hands a library its
// module handle, by which it finds its own file (and so its installation folder). Here the
// handle is the library's load address, and the file is the one the dynamic loader mapped there.
#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>

#include <mutex>
#include <string>

#include "platform/kernel/process.h"

namespace nvk {

namespace {

std::mutex g_libraryLock;
HMODULE g_libraryModule = nullptr;
std::string g_libraryFile;

}  // namespace

HMODULE LibraryModuleOf(const void* address) {
  Dl_info info = {};
  if (!address || !dladdr(address, &info) || !info.dli_fbase || !info.dli_fname) return nullptr;
  char resolved[PATH_MAX];
  std::string file =
      realpath(info.dli_fname, resolved) ? std::string(resolved) : std::string(info.dli_fname);
  std::lock_guard<std::mutex> hold(g_libraryLock);
  g_libraryModule = (HMODULE)info.dli_fbase;
  g_libraryFile = file;
  return g_libraryModule;
}

bool LibraryFileOf(HMODULE module, std::string* hostPath) {
  std::lock_guard<std::mutex> hold(g_libraryLock);
  if (!module || module != g_libraryModule || !hostPath) return false;
  *hostPath = g_libraryFile;
  return true;
}

}  // namespace nvk
