// Running the command of a skin's touch area or sub-view: switching the layout to another skin
// file of the skins folder, or starting a program with arguments. The command text of a sub-view
// may hold keywords that expand to downloaded text, so the caller hands over both the text as
// the skin wrote it and the text as evaluated at the last paint: only the argument part may
// differ between the two, so that no downloaded text can choose what is started or loaded.
#pragma once

#include "platform/base/types.h"

class CSkinLayout;

// skinCommand is the command as written in the skin file (keywords unexpanded); command is the
// text to run (the evaluated command; the same text when it holds no keyword). Null counts as
// empty. True when the command was handled (or, with run clear, would be); false for an empty
// command, one that names nothing that exists, or one whose program or skin-file part comes
// from an expanded keyword, and for a program while the home screen's user has switched starting
// programs off (SkinMayStartPrograms). Takes the layout's lock while it looks at the layout.
[[nodiscard]] bool HandleCustomCommand(CSkinLayout* layout, LPCWSTR skinCommand, LPCWSTR command,
                                       bool run);
