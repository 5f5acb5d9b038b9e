// Linked into every target of the sanitizer build (NV_SANITIZE): the leak checker's options as the
// program starts, before any environment is read, so a test, a device program a test starts and a
// program run by hand all leave out the same library caches (the list is in the file named
// below). LSAN_OPTIONS in the environment still adds to these or overrides them.
extern "C" const char* __lsan_default_options();

extern "C" const char* __lsan_default_options() {
  return "print_suppressions=0:suppressions=" NV_LSAN_SUPPRESSIONS;
}
