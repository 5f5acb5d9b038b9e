// The library entry shim: runs the library's DllMain when the dynamic loader maps the library
// into a process and when it unmaps it (dlclose, or the end of the process).
#include "platform/dll/dll_entry.h"

#include "platform/kernel/process.h"

namespace {

char g_libraryAnchor;
HMODULE g_module = nullptr;

__attribute__((constructor)) void AttachLibrary() {
  g_module = nvk::LibraryModuleOf(&g_libraryAnchor);
  DllMain(g_module, DLL_PROCESS_ATTACH, nullptr);
}

__attribute__((destructor)) void DetachLibrary() { DllMain(g_module, DLL_PROCESS_DETACH, nullptr); }

}  // namespace
