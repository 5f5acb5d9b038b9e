// The number scanners that read without a range, made a compile error above the platform layer.
// Each of them takes a number for whatever it holds: "%d" and wcstol wrap 4294967297 into 1,
// "%lf" and wcstod make 1e400 infinite, atoi's result for a number too large is undefined; a
// value a person typed, a file held or a device sent then passes for a number within its range.
// The one reader of outside numbers (ScanWholeNumber, ScanDigits and ScanRealNumber in
// TextHelpers.h) names the range at every call.
//
// The build includes this header before every C++ source above the platform layer (the compile
// option set in the top CMakeLists.txt). The reader's own source defines
// NV_UNRANGED_READERS_ALLOWED, as do the device's own tools, which are of the platform layer and
// link nothing of core.
#pragma once

#ifndef NV_UNRANGED_READERS_ALLOWED

// Everything that declares a banned name is read first, so that the declarations are not taken
// for calls; a later include of these headers is then empty.
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <string>

// A build tool that sees nothing of the layer cannot call its scanners either.
#if __has_include("platform/text/wtext.h")
#include "platform/text/wtext.h"
#endif

#define NV_BANNED_READER(name) sorry_##name##_reads_a_number_without_a_range_see_TextHelpers_h

#undef swscanf
#define swscanf(...) NV_BANNED_READER(swscanf)
#undef vswscanf
#define vswscanf(...) NV_BANNED_READER(vswscanf)
#undef sscanf
#define sscanf(...) NV_BANNED_READER(sscanf)
#undef vsscanf
#define vsscanf(...) NV_BANNED_READER(vsscanf)
#undef wcstol
#define wcstol(...) NV_BANNED_READER(wcstol)
#undef wcstoul
#define wcstoul(...) NV_BANNED_READER(wcstoul)
#undef wcstoll
#define wcstoll(...) NV_BANNED_READER(wcstoll)
#undef wcstoull
#define wcstoull(...) NV_BANNED_READER(wcstoull)
#undef wcstod
#define wcstod(...) NV_BANNED_READER(wcstod)
#undef wcstof
#define wcstof(...) NV_BANNED_READER(wcstof)
#undef _wtoi
#define _wtoi(...) NV_BANNED_READER(_wtoi)
#undef _wtol
#define _wtol(...) NV_BANNED_READER(_wtol)
#undef _wtof
#define _wtof(...) NV_BANNED_READER(_wtof)
#undef atoi
#define atoi(...) NV_BANNED_READER(atoi)
#undef atol
#define atol(...) NV_BANNED_READER(atol)
#undef atoll
#define atoll(...) NV_BANNED_READER(atoll)
#undef atof
#define atof(...) NV_BANNED_READER(atof)
#undef strtol
#define strtol(...) NV_BANNED_READER(strtol)
#undef strtoul
#define strtoul(...) NV_BANNED_READER(strtoul)
#undef strtoll
#define strtoll(...) NV_BANNED_READER(strtoll)
#undef strtoull
#define strtoull(...) NV_BANNED_READER(strtoull)
#undef strtod
#define strtod(...) NV_BANNED_READER(strtod)
#undef strtof
#define strtof(...) NV_BANNED_READER(strtof)
#undef strtold
#define strtold(...) NV_BANNED_READER(strtold)
#undef stoi
#define stoi(...) NV_BANNED_READER(stoi)
#undef stol
#define stol(...) NV_BANNED_READER(stol)
#undef stoll
#define stoll(...) NV_BANNED_READER(stoll)
#undef stoul
#define stoul(...) NV_BANNED_READER(stoul)
#undef stoull
#define stoull(...) NV_BANNED_READER(stoull)
#undef stof
#define stof(...) NV_BANNED_READER(stof)
#undef stod
#define stod(...) NV_BANNED_READER(stod)
#undef stold
#define stold(...) NV_BANNED_READER(stold)

#endif  // NV_UNRANGED_READERS_ALLOWED
