// The about screen as a full-screen modal dialog from a template made in memory, with one soft
// key (and the Done button) that closes it. Its loop is the program's only message loop.
#pragma once

#include "about/AboutTexts.h"
#include "platform/base/types.h"

// The command of the soft key and of the Done button.
#define NV_ABOUT_CLOSE_COMMAND 1

// Shows the screen until it is closed or "Nimbova Shutdown Now" arrives; the dialog's result
// (1 when closed by the soft key or Done). The texts must outlive the dialog.
INT_PTR RunAboutDialog(CAboutTexts* texts);
