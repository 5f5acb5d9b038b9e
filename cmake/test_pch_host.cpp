// The program that owns the test programs' shared precompiled header (see nv_test_pch in
// NimbovaHelpers.cmake). It is never run: the test runner it links supplies main().
