// Linked into every target of a sanitizer build (NV_SANITIZE): the sanitizer's options as the
// program starts, before any environment is read, so a test, a device program a test starts and a
// program run by hand all run alike. LSAN_OPTIONS and TSAN_OPTIONS in the environment still add
// to these or override them.
#if defined(NV_LSAN_SUPPRESSIONS)
// The leak checker leaves out the library caches listed in the file named.
extern "C" const char* __lsan_default_options();

extern "C" const char* __lsan_default_options() {
  return "print_suppressions=0:suppressions=" NV_LSAN_SUPPRESSIONS;
}
#endif

#if defined(NV_TSAN_DEFAULTS)
// A program joins the threads it stopped on its way out (platform/kernel), so a thread left
// unjoined at the end is a fault the checker should name, as it names a race: only the second
// stack of a lock-order report is added, for a person reading one.
extern "C" const char* __tsan_default_options();

extern "C" const char* __tsan_default_options() { return "second_deadlock_stack=1"; }
#endif
