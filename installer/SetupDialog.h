// The setup dialog at the end of an installation: full-screen, from a template made in memory,
// with the language list, the check box that removes the other translations and the button that
// completes the installation. Headless it is answered like any dialog (platform/dialog): by the
// device's script of answers ("dialog press 1037"), else by its default command 1, the Done
// button, which completes the installation with the preselected language.
#pragma once

#include "platform/base/types.h"

class CSetupHelperBase;

// The controls' ids.
#define NV_SETUP_REMOVE_TRANSLATIONS 1000
#define NV_SETUP_COMPLETE 1037
#define NV_SETUP_LANGUAGE_LIST 1039
#define NV_SETUP_LANGUAGE_SPIN 1040

// Runs the dialog modally over the owner until it ends; its result (1 when completed).
INT_PTR RunSetupDialog(CSetupHelperBase* helper, HWND owner);
