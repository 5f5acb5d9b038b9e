#include "apilib/Exports.h"

#include <memory>
#include <new>
#include <string>

#include "apilib/HomeWeatherReader.h"
#include "platform/dll/dll_entry.h"
#include "platform/kernel/process.h"

// The decorated names, as the compiler spells the declarations of Exports.h; each plain name
// below is an alias of its entry (the compiler refuses an alias of a name that is not defined
// here, so a misspelt one cannot build).
#define NV_DECORATED_GET_CURRENT_WEATHER \
  "_Z17GetCurrentWeatherPPhS0_S0_S0_P7tagSIZEP33_QuelmorNVUtils_CurrentConditions"
#define NV_DECORATED_GET_WEATHER_ICON \
  "_Z21GetWeatherIconForDateP11_SYSTEMTIMEPPhS2_S2_S2_P7tagSIZEPiS5_"
#define NV_DECORATED_GET_MOON_ICON "_Z18GetMoonIconForDateP11_SYSTEMTIMEPPhS2_S2_S2_P7tagSIZE"

namespace {

// The one reader of the process, from the library's load to its unload.
std::unique_ptr<CHomeWeatherReader> g_Reader;

// The installation folder the library was loaded from: the device path of its file without the
// file name.
std::u16string InstallFolderOf(HINSTANCE module) {
  WCHAR path[MAX_PATH] = {};
  const DWORD length = GetModuleFileNameW(module, path, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return std::u16string();
  std::u16string folder(path, length);
  const size_t slash = folder.find_last_of(u'\\');
  return slash == std::u16string::npos ? std::u16string() : folder.substr(0, slash);
}

}  // namespace

bool GetCurrentWeather(unsigned char** red, unsigned char** green, unsigned char** blue,
                       unsigned char** alpha, tagSIZE* size,
                       _QuelmorNVUtils_CurrentConditions* conditions) {
  return GetCurrentWeatherImpl(g_Reader.get(), red, green, blue, alpha, size, conditions);
}

bool GetWeatherIconForDate(_SYSTEMTIME* date, unsigned char** red, unsigned char** green,
                           unsigned char** blue, unsigned char** alpha, tagSIZE* size, int* low,
                           int* high) {
  return GetWeatherIconForDateImpl(g_Reader.get(), date, red, green, blue, alpha, size, low, high);
}

bool GetMoonIconForDate(_SYSTEMTIME* date, unsigned char** red, unsigned char** green,
                        unsigned char** blue, unsigned char** alpha, tagSIZE* size) {
  return GetMoonIconForDateImpl(g_Reader.get(), date, red, green, blue, alpha, size);
}

extern "C" {
bool QuelmorNVUtils_PlainGetCurrentWeather(
    unsigned char**, unsigned char**, unsigned char**, unsigned char**, tagSIZE*,
    _QuelmorNVUtils_CurrentConditions*) __asm__("GetCurrentWeather")
    __attribute__((alias(NV_DECORATED_GET_CURRENT_WEATHER)));
bool QuelmorNVUtils_PlainGetWeatherIconForDate(_SYSTEMTIME*, unsigned char**, unsigned char**,
                                               unsigned char**, unsigned char**, tagSIZE*, int*,
                                               int*) __asm__("GetWeatherIconForDate")
    __attribute__((alias(NV_DECORATED_GET_WEATHER_ICON)));
bool QuelmorNVUtils_PlainGetMoonIconForDate(_SYSTEMTIME*, unsigned char**, unsigned char**,
                                            unsigned char**, unsigned char**,
                                            tagSIZE*) __asm__("GetMoonIconForDate")
    __attribute__((alias(NV_DECORATED_GET_MOON_ICON)));

// Everything the functions hand out is an array of trivial elements, freed alike.
void QuelmorNVUtils_Free(void* memory);
void QuelmorNVUtils_Free(void* memory) { ::operator delete[](memory); }
}

BOOL DllMain(HINSTANCE module, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH && !g_Reader) {
    g_Reader.reset(new (std::nothrow) CHomeWeatherReader(InstallFolderOf(module).c_str()));
  } else if (reason == DLL_PROCESS_DETACH) {
    g_Reader.reset();
  }
  return TRUE;
}
