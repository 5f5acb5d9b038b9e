// Menu helpers: counting items, inserting in alphabetical order, and the menu of the matching
// files of a folder tree (skin files, templates) as nested, sorted items whose command ids can
// be mapped back to the file paths.
#pragma once

#include "core/text/SharedString.h"
#include "platform/base/types.h"
#include "platform/menu/menu.h"

// Command ids of the folder menu: the first id, and the highest entry number that still gets an
// item (ids up to 45998).
#define NV_FOLDER_MENU_FIRST_ID 34500
#define NV_FOLDER_MENU_LAST_NUMBER 11498

// The number of items, found by reading the items at positions 0, 1, 2 ... until a read fails
// (0 for a handle that is not a menu).
int GetMenuItemCount(HMENU menu);

// Inserts a text item before the first item, from firstPosition on, whose text (up to 200
// characters) compares greater, character by character and with case; an insertion that fails
// goes on to the next candidate. Appends when no item compares greater.
bool InsertMenuItemSorted(HMENU menu, UINT flags, UINT_PTR id, LPCWSTR text, int firstPosition);

// Lists the files of a folder tree whose extension contains extension1 or extension2 (given
// without the dot; either may be null). The folder is BuildInstallFolderPath(selectedPath,
// explicitFolder, subFolder), which also lowercases selectedPath. The top-level sub-folder
// named excludedName (without regard to case) is left out.
//
// With a menu: one item per file, shown without its extension (or as the language string when
// its name is a number of 47000 or more), with the command id NV_FOLDER_MENU_FIRST_ID + the
// entry number (*idCounter, counted on), sorted by text; one popup per sub-folder holding such
// files; the file whose path equals selectedPath, and the popups holding it, checked. *count
// receives the number of items added to the menu. When no extensions are given, an empty
// sub-folder is an entry itself.
//
// Without a menu: numbers the same entries in the same order and hands the lowercased path of
// the entry whose number is targetId to *outPath.
//
// Entries are numbered in the order the folder search returns them, not in the menu's sorted
// order. Returns the number of entries. Folders reached again through a symbolic link that
// leads back into the walk are not walked again.
int FillMenuFromFolder(HMENU menu, LPCWSTR subFolder, LPCWSTR extension1, LPCWSTR extension2,
                       WCHAR* selectedPath, LPCWSTR explicitFolder, LPCWSTR excludedName,
                       int* idCounter, int* count, int targetId, SharedString* outPath);
