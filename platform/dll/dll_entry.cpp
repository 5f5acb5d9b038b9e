// The library entry shim: runs the library's DllMain when the dynamic loader maps the library
// into a process and when it unmaps it (dlclose, or the end of the process).
#include "platform/dll/dll_entry.h"

#include "platform/kernel/background_thread.h"
#include "platform/kernel/process.h"

namespace {

char g_libraryAnchor;
HMODULE g_module = nullptr;

// A library that carries its own copy of the layer (the weather library other programs load)
// takes the code of the layer's threads with it when it is unloaded, so it stops them first. A
// library that uses its host's layer (the home-screen item in nvtoday) must leave the host's
// threads alone: there the layer's functions lie outside the library.
bool CarriesOwnLayer() {
  return nvk::LibraryModuleOf(reinterpret_cast<const void*>(&nvk::StopBackgroundThreads)) == g_module;
}

__attribute__((constructor)) void AttachLibrary() {
  g_module = nvk::LibraryModuleOf(&g_libraryAnchor);
  DllMain(g_module, DLL_PROCESS_ATTACH, nullptr);
}

__attribute__((destructor)) void DetachLibrary() {
  DllMain(g_module, DLL_PROCESS_DETACH, nullptr);
  if (CarriesOwnLayer()) nvk::StopBackgroundThreads();
}

}  // namespace
