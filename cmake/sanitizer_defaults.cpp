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
// A thread the platform was asked to stop runs to its end by itself and is never joined (threads
// cannot be killed safely), so a program may end while such a thread is still there: that is no
// leak to report.
extern "C" const char* __tsan_default_options();

extern "C" const char* __tsan_default_options() { return "report_thread_leaks=0"; }
#endif
