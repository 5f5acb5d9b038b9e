// Where the moon's icon of a date lies: in the icon set's folder, or among the default icons. The
// moon's age and its icon number are astronomy's; the files are the icon sets'.
#pragma once

#include "platform/base/types.h"

class CIconSet;

// The moon icon file of the set for the date, "<folder>\m<index><ext>", or the default icons'
// "<IconPath>\default\m<index>.PNG" when the set lacks it. Leaves the buffer as it was when
// there is no set, the set has no folder, or the path might not fit. Returns the buffer.
LPWSTR GetMoonIconPath(CIconSet* set, const SYSTEMTIME& date, LPWSTR buffer, int length);
