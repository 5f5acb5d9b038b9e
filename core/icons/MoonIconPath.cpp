/*
 * Builds the path of a date's moon icon, trying the set's folder first and the default icons when
 * no such file exists there.
 */
#include "core/icons/MoonIconPath.h"

#include "core/astronomy/Moon.h"
#include "core/base/FileHelpers.h"
#include "core/base/ProgramEnvironment.h"
#include "core/icons/IconSet.h"
#include "platform/text/wtext.h"

LPWSTR GetMoonIconPath(CIconSet* set, const SYSTEMTIME& date, LPWSTR buffer, int length) {
  if (!set || !buffer) return buffer;
  const LPCWSTR folder = set->GetFolder();
  if (!folder || !*folder) return buffer;
  const int folderLength = (int)wcslen(folder);
  // Reserves 13 characters beyond the folder: in a buffer of 260, a folder of 247 characters is
  // already refused.
  if (folderLength + 13 >= length) return buffer;
  const int index = GetMoonIconIndex(date);
  swprintf(buffer, length, u"%s\\m%d%s", folder, index, set->GetImageExtension());
  if (!FileExists(buffer)) {
    swprintf(buffer, length, u"%s\\default\\m%d%s", DataPaths().m_IconPath.GetText(), index,
             u".PNG");
  }
  return buffer;
}
