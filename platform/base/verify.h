// NV_VERIFY inside the platform layer: a check of a precondition its calls state (a section left
// by the thread that owns it, a buffer given with its size, a pointer the call cannot do
// without). A caller that breaks one has a fault of its own, which a failure return would only
// hide: a failed check names the file, the line and the condition on stderr and ends the program
// at once. Checked in debug builds and wherever NV_ENABLE_VERIFY is defined (CMake's NV_VERIFY,
// on with the tests); otherwise the condition is not evaluated. What a program may meet in normal
// running (a stale handle, a window of a program that ended) stays a failure return with its
// last error. Included by the layer's sources only, never by a header the suite includes, so it
// never meets core's own NV_VERIFY.
#pragma once

namespace nvbase {

[[noreturn]] void VerifyFailed(const char* expression, const char* file, int line);

}  // namespace nvbase

#if !defined(NDEBUG) || defined(NV_ENABLE_VERIFY)
#define NV_VERIFY(expression) \
  ((expression) ? (void)0 : nvbase::VerifyFailed(#expression, __FILE__, __LINE__))
#else
#define NV_VERIFY(expression) ((void)0)
#endif
