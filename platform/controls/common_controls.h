// The edit box, up-down, tab control, image lists, icons and the clipboard,
// gathered so that a program that includes the controls sees them all.
#pragma once

#include "platform/controls/clipboard.h"
#include "platform/controls/edit.h"
#include "platform/controls/icon.h"
#include "platform/controls/image_list.h"
#include "platform/controls/tab.h"
#include "platform/controls/updown.h"
