/*
 * Sorts a system error code into one of four reasons, each loaded by its text name.
 */
#include "settings/globals/WriteFailureReason.h"

#include "core/base/LanguageLibrary.h"
#include "nvtexts/TextNames.h"

SharedString WriteFailureReason(DWORD error) {
  switch (error) {
    case ERROR_DISK_FULL:
    // The system reports a full disk under either code, so both share one reason.
    case ERROR_HANDLE_DISK_FULL:
      return LoadLanguageString(kTextCardFull, u"the card is full");
    case ERROR_ACCESS_DENIED:
      return LoadLanguageString(kTextCardWriteProtected,
                                u"the card or the file may not be written");
    case ERROR_PATH_NOT_FOUND:
      return LoadLanguageString(kTextFolderMissing, u"its folder is not there");
    // Codes not listed above, 0 included, get the general reason.
    default:
      return LoadLanguageString(kTextFileNotWritten, u"the file could not be written");
  }
}
