// The language resource library: the texts shown to the user, loaded by string number from the
// library "NV_<language>.dll" of the configured language (LocaleFilename) or the user's locale,
// with the English libraries and finally the program's own module as fallbacks.
//
// One program-wide lock (the language lock) serialises loading, freeing and every lookup, so a
// text may be loaded on any thread while another thread frees the library after an options
// change.
#pragma once

#include "core/text/SharedString.h"
#include "platform/base/types.h"
#include "platform/locale/locale.h"

// The language library, loaded (under the language lock) when none is loaded yet. Null only
// when not even the program's own module could be had.
HMODULE GetLanguageDll();

// Unloads the language library, so that the next text lookup loads it again for the language
// configured then. Safe to call when no library is loaded.
void FreeLanguageDll();

// The LCID the language library was chosen for (the configured id or the user's default);
// 0 before the first load.
LCID GetLanguageInUse();

// Loads the text of the string number into the buffer (length characters with the
// terminator). On failure the buffer (when given) receives an empty text and the result is
// false.
bool LoadLocalizedString(UINT id, WCHAR* buffer, int length);

// Loads the text (up to 1023 characters) into the string; false, leaving the string unchanged,
// when it does not load or the string is null.
bool LoadLocalizedStringObject(UINT id, SharedString* text);

// The text of the string number, or a copy of the built-in fallback text when the library
// lacks it (an empty text for a null fallback).
SharedString LoadLanguageString(UINT id, LPCWSTR fallback);

// Appends a menu item whose text is the string number's (up to 500 characters): checked and
// grayed as asked, opening the popup menu when one is given. Its id is the popup menu when
// given, else the command id when not 0, else the string number. False, adding nothing, when
// the text does not load.
bool AppendLocalizedMenuItem(UINT id, HMENU menu, bool checkMark, bool grayed, HMENU popup,
                             UINT commandId);

// When the name reads as a number of at least 47000 and the language library has a string of
// that number, that string; otherwise the name itself. The string lies in one program-wide
// buffer of 1024 characters that the next call overwrites.
LPCWSTR LocalizeNumberedName(LPCWSTR name);
