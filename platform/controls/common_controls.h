// The edit box, up-down, tab control, image lists, icons, the colour dialog and the clipboard,
// gathered so that a program that includes the controls sees them all.
#pragma once

#include "platform/controls/icon.h"
#include "platform/controls/image_list.h"
