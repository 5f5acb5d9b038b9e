// Weather icon codes: the small numbers (0 ... 48) that weather records carry for the sky, and
// the rules by which the suite turns one into the file or library picture of an icon set. Sets
// only hold the simple icons, in a day and a night form; many codes share one picture.
#pragma once

#include "platform/base/types.h"

// Image types of an icon set, as Icons\TGA stores them.
#define NV_ICON_TYPE_BMP 1
#define NV_ICON_TYPE_TGA 2
#define NV_ICON_TYPE_PNG 3

// The code of the simple icon set for day (day true) or night.
int SimplifyIconCode(int code, bool day);
// The condition text number shown for a record's text number by day or night (the language
// text 32000 + the result).
int GetDayNightConditionCode(int code, bool day);
// ".BMP" for type 1, ".PNG" for type 3, ".TGA" for any other.
LPCWSTR GetIconFileExtension(int imageType);
// "<folder>\<simplified code><ext>" into the buffer; the buffer is left as it was when the path
// would not fit in it. Returns the buffer.
LPWSTR GetIconFileName(LPCWSTR folder, int imageType, int code, bool day, LPWSTR path,
                       int capacity);
