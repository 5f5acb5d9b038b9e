// The pairing rules of the weather icon codes, kept in one place so that the console, the Today
// item, the weather library and the updater name the same picture for a record.
#include "core/icons/IconCodes.h"

#include <string>

#include "platform/text/wtext.h"

namespace {

int Reduce(int code) {
  switch (code) {
    case 2: return 1;
    case 4: case 17: case 35: return 3;
    case 18: return 6;
    case 24: return 23;
    case 33: return 32;
    case 38: return 37;
    case 40: case 48: return 12;
    case 41: case 42: return 16;
    case 44: return 30;
    case -1: return 0;
    default: return code;
  }
}

int DayForm(int code) {
  switch (code) {
    case 27: return 28;
    case 29: return 30;
    case 31: return 32;
    case 33: return 34;
    case 45: return 11;
    case 47: return 3;
    default: return code;
  }
}

int NightForm(int code) {
  switch (code) {
    case 34: return 33;
    case 36: return 31;
    case 38: return 3;
    case 39: return 45;
    case 44: return 29;
    case 3: case 17: return 3;
    case 22: return 29;
    case 28: return 27;
    case 32: return 31;
    case 30: return 29;
    default: return code;
  }
}

}  // namespace

int SimplifyIconCode(int code, bool day) {
  const int reduced = Reduce(code);
  return day ? DayForm(reduced) : NightForm(reduced);
}

int GetDayNightConditionCode(int code, bool day) {
  switch (code) {
    case 11: case 24: return day ? 24 : 11;
    case 22: case 23: return day ? 22 : 23;
    case 44: case 46: return day ? 44 : 46;
    default: return code;
  }
}

LPCWSTR GetIconFileExtension(int imageType) {
  if (imageType == NV_ICON_TYPE_BMP) return u".BMP";
  if (imageType == NV_ICON_TYPE_PNG) return u".PNG";
  return u".TGA";
}

LPWSTR GetIconFileName(LPCWSTR folder, int imageType, int code, bool day, LPWSTR path,
                       int capacity) {
  if (!folder || !path || capacity <= 0) return path;
  // Formatted apart and copied only whole: a code of any size never runs past the buffer.
  WCHAR name[32];
  swprintf(name, 32, u"\\%d%s", SimplifyIconCode(code, day), GetIconFileExtension(imageType));
  const size_t folderLength = wcslen(folder);
  const size_t nameLength = wcslen(name);
  if (folderLength + 8 >= (size_t)capacity || folderLength + nameLength >= (size_t)capacity) {
    return path;
  }
  swprintf(path, (size_t)capacity, u"%s%s", folder, name);
  return path;
}
