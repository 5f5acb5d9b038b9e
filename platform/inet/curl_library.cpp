// libcurl opened on first use (see curl_library.h).
#include "platform/inet/curl_library.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>

namespace nvinet {
namespace {

[[noreturn]] void CannotUse(const char* what) {
  // Read first, because dlerror hands out the latest message once and then clears it.
  const char* why = dlerror();
  std::fprintf(stderr, "nimbova: %s cannot be used: %s\n", what, why ? why : "not found");
  // _exit runs no atexit handlers or static destructors and flushes no stdio buffers, so the
  // message is pushed out beforehand.
  std::fflush(stderr);
  _exit(127);
}

// Function is deduced from the table field, so nothing checks that name and field belong together:
// "curl_free" stored in getdate would compile and then be called with the wrong signature.
template <typename Function>
void Resolve(void* library, const char* name, Function* entry) {
  void* found = dlsym(library, name);
  if (!found) CannotUse(name);
  *entry = reinterpret_cast<Function>(found);
}

// One failed lookup ends the process, so callers may use each entry resolved here without a null
// check.
CurlApi Open() {
  // RTLD_NOW makes unresolved functions fail here rather than at a later call.
  void* library = dlopen(NV_CURL_SONAME, RTLD_NOW | RTLD_LOCAL);
  if (!library) CannotUse(NV_CURL_SONAME);
  // Zeroed first: a field added to CurlApi without its own Resolve line stays null.
  CurlApi api{};
  Resolve(library, "curl_global_init", &api.global_init);
  Resolve(library, "curl_version_info", &api.version_info);
  Resolve(library, "curl_free", &api.free);
  Resolve(library, "curl_getdate", &api.getdate);
  Resolve(library, "curl_slist_append", &api.slist_append);
  Resolve(library, "curl_slist_free_all", &api.slist_free_all);
  Resolve(library, "curl_url", &api.url);
  Resolve(library, "curl_url_set", &api.url_set);
  Resolve(library, "curl_url_get", &api.url_get);
  Resolve(library, "curl_url_cleanup", &api.url_cleanup);
  Resolve(library, "curl_easy_init", &api.easy_init);
  Resolve(library, "curl_easy_cleanup", &api.easy_cleanup);
  Resolve(library, "curl_easy_reset", &api.easy_reset);
  // Variadic, so argument types go unchecked: an option that takes a long must be given a long,
  // not an int.
  Resolve(library, "curl_easy_setopt", &api.easy_setopt);
  Resolve(library, "curl_easy_getinfo", &api.easy_getinfo);
  Resolve(library, "curl_easy_pause", &api.easy_pause);
  Resolve(library, "curl_multi_init", &api.multi_init);
  Resolve(library, "curl_multi_cleanup", &api.multi_cleanup);
  Resolve(library, "curl_multi_setopt", &api.multi_setopt);
  Resolve(library, "curl_multi_add_handle", &api.multi_add_handle);
  Resolve(library, "curl_multi_remove_handle", &api.multi_remove_handle);
  Resolve(library, "curl_multi_perform", &api.multi_perform);
  Resolve(library, "curl_multi_info_read", &api.multi_info_read);
  Resolve(library, "curl_multi_poll", &api.multi_poll);
  Resolve(library, "curl_multi_wakeup", &api.multi_wakeup);
  Resolve(library, "curl_multi_timeout", &api.multi_timeout);
  Resolve(library, "curl_multi_fdset", &api.multi_fdset);
  return api;
}

}  // namespace

const CurlApi& Curl() {
  // Never closed: handles and the global state live until the program ends.
  static const CurlApi api = Open();
  return api;
}

}  // namespace nvinet
