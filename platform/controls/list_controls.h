// What programs name of the controls that show rows and scroll: scroll bars, the list box, the
// combo box and the list view, with owner drawing. Kept apart from the text and button controls
// so that each group's numbers live in one place.
#pragma once

#include "platform/controls/combobox.h"
#include "platform/controls/listbox.h"
#include "platform/controls/listview.h"
#include "platform/controls/owner_draw.h"
#include "platform/window/scrollbar.h"
