// NV_VERIFY: a check of a condition the code relies on and cannot recover from when it fails (a
// lock the caller must hold, arrays that must keep the same length). A failed check names the
// file, the line and the condition on stderr and ends the program at once, where a quiet fault
// would show much later or never. Checked in debug builds and wherever NV_ENABLE_VERIFY is
// defined (the test builds); otherwise the condition is not evaluated.
#pragma once

[[noreturn]] void NvVerifyFailed(const char* expression, const char* file, int line);

#if !defined(NDEBUG) || defined(NV_ENABLE_VERIFY)
#define NV_VERIFY(expression) ((expression) ? (void)0 : NvVerifyFailed(#expression, __FILE__, __LINE__))
#else
#define NV_VERIFY(expression) ((void)0)
#endif
