// Code libraries through the dynamic loader. Exports by ordinal are symbols named after the
// number ("NvOrdinal240"), since ELF has names only.
#include "platform/resource/code_library.h"

#include <dlfcn.h>
#include <elf.h>
#include <link.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include "platform/base/device_reset.h"
#include "platform/resource/resource.h"
#include "platform/text/wtext.h"

namespace {

struct CodeLibrary {
  void* handle = nullptr;
  int uses = 0;
};

// Guards the table below and the use counts in it. It is not held across dlopen or dlclose: both
// can run a library's own code, which may come back into these functions, and this mutex cannot be
// taken twice by one thread.
std::mutex g_codeLock;

std::map<HMODULE, CodeLibrary>& Libraries() {
  static std::map<HMODULE, CodeLibrary> libraries;
  return libraries;
}

void* HandleOf(HMODULE module) {
  std::lock_guard<std::mutex> g(g_codeLock);
  auto it = Libraries().find(module);
  return it == Libraries().end() ? nullptr : it->second.handle;
}

bool LiesIn(void (*function)(), const void* base) {
  Dl_info info = {};
  return dladdr(reinterpret_cast<void*>(function), &info) && info.dli_fbase == base;
}

// pread leaves the descriptor's offset alone, so LoadLibraryExW can still read a bundle from its
// first byte after this probe. A short read, as at the end of a small file, counts as failure.
bool ReadAt(int fd, off_t offset, void* into, size_t size) {
  return pread(fd, into, size, offset) == (ssize_t)size;
}

}  // namespace

namespace nvres {

bool IsSharedLibraryFile(int fd) {
  Elf64_Ehdr header;
  if (!ReadAt(fd, 0, &header, sizeof header)) return false;
  // A position-independent program is ET_DYN too, so the type alone does not settle it; the loop
  // below looks for an interpreter. The entry size must match because that loop steps through the
  // table by sizeof(Elf64_Phdr).
  if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64 ||
      header.e_type != ET_DYN || header.e_phentsize != sizeof(Elf64_Phdr)) {
    return false;
  }
  for (unsigned i = 0; i < header.e_phnum; ++i) {
    Elf64_Phdr segment;
    if (!ReadAt(fd, (off_t)(header.e_phoff + i * sizeof segment), &segment, sizeof segment)) return false;
    if (segment.p_type == PT_INTERP) return false;
  }
  return true;
}

HMODULE LoadCodeLibrary(const std::string& hostPath) {
  // RTLD_NOW binds every function at once, so a library with an unresolved symbol is refused here
  // and not at its first call.
  void* handle = dlopen(hostPath.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    SetLastError(ERROR_BAD_EXE_FORMAT);
    return nullptr;
  }
  link_map* map = nullptr;
  if (dlinfo(handle, RTLD_DI_LINKMAP, &map) != 0 || !map) {
    dlclose(handle);
    SetLastError(ERROR_BAD_EXE_FORMAT);
    return nullptr;
  }
  HMODULE module = reinterpret_cast<HMODULE>(map->l_addr);
  std::lock_guard<std::mutex> g(g_codeLock);
  // A first load creates the entry with 0 uses, which the increment below turns into 1.
  CodeLibrary& library = Libraries()[module];
  // dlopen counts its own uses of the same file; one of ours stands for one of its.
  library.handle = handle;
  ++library.uses;
  return module;
}

bool FreeCodeLibrary(HMODULE module) {
  void* handle = nullptr;
  bool last = false;
  {
    std::lock_guard<std::mutex> g(g_codeLock);
    auto it = Libraries().find(module);
    if (it == Libraries().end()) return false;
    handle = it->second.handle;
    last = --it->second.uses == 0;
    // The entry goes before dlclose, so the handle is already unknown to GetProcAddressW while the
    // library's end code runs.
    if (last) Libraries().erase(it);
  }
  // What the library registered with the program goes with it.
  if (last) nvbase::RemoveDeviceResets(&LiesIn, module);
  // Outside the lock: the library's end code may load or free libraries itself.
  dlclose(handle);
  return true;
}

bool IsCodeLibrary(HMODULE module) { return HandleOf(module) != nullptr; }

}  // namespace nvres

FARPROC GetProcAddressW(HMODULE hModule, LPCWSTR lpProcName) {
  void* handle = HandleOf(hModule);
  // A null name must be caught here, since IS_INTRESOURCE would take it for ordinal 0.
  if (!handle || !lpProcName) {
    SetLastError(handle ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
    return nullptr;
  }
  std::string symbol = IS_INTRESOURCE(lpProcName)
                           ? std::string(kOrdinalSymbolPrefix) + std::to_string((ULONG_PTR)lpProcName)
                           : nvtext::ToUtf8(lpProcName);
  void* address = dlsym(handle, symbol.c_str());
  if (!address) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  return reinterpret_cast<FARPROC>(address);
}
