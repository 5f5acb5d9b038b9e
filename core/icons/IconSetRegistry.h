// The registered icon sets as a list: for the settings program's choice of sets and the
// console's menu of them. Listing also tidies the registry of sets whose icons are gone.
#pragma once

#include <string>
#include <vector>

#include "core/text/SharedString.h"
#include "platform/base/types.h"

// Menu commands 34300 ... 34498 name icon sets, in listing order.
#define NV_ICON_SET_COMMAND_FIRST 34300
#define NV_ICON_SET_COMMAND_LAST 34498

// The names of the present sets, at most capacity of them; the number given. A set whose folder
// holds neither a tested library nor icon 1 is unregistered; one whose folder is missing
// altogether (a storage card taken out) is passed over and stays registered.
int FindAllIconsFromRegistry(std::vector<std::u16string>* names, int capacity);
// The set named by the menu command; empty for any other command.
std::u16string GetIconSetNameForCommand(UINT command);
// The registered folder of the set; empty when it is not registered.
std::u16string GetIconSetFolderFromRegistry(LPCWSTR name);
// "<folder>\<file>" (the folder alone without a file) of the set; empty when not registered.
SharedString GetIconSetFilePath(LPCWSTR name, LPCWSTR file);
