// The colour dialog of the common dialogs: ChooseColor with the handheld's structure and flags.
#pragma once

#include "platform/base/types.h"
#include "platform/draw/gdi.h"
#include "platform/window/window.h"

typedef UINT_PTR (*LPCCHOOKPROC)(HWND, UINT, WPARAM, LPARAM);

typedef struct tagCHOOSECOLORW {
  DWORD lStructSize;
  HWND hwndOwner;
  HWND hInstance;
  COLORREF rgbResult;
  COLORREF* lpCustColors;  // 16 colours the dialog offers besides its own
  DWORD Flags;
  LPARAM lCustData;
  LPCCHOOKPROC lpfnHook;
  LPCWSTR lpTemplateName;
} CHOOSECOLORW, *LPCHOOSECOLORW;
typedef CHOOSECOLORW CHOOSECOLOR;
typedef LPCHOOSECOLORW LPCHOOSECOLOR;

#define CC_RGBINIT 0x00000001
#define CC_FULLOPEN 0x00000002
#define CC_PREVENTFULLOPEN 0x00000004
#define CC_SHOWHELP 0x00000008
#define CC_ENABLEHOOK 0x00000010
#define CC_ENABLETEMPLATE 0x00000020
#define CC_ENABLETEMPLATEHANDLE 0x00000040
#define CC_SOLIDCOLOR 0x00000080
#define CC_ANYCOLOR 0x00000100

// A modal dialog owned by hwndOwner: the basic colours, the 16 custom colours and the red,
// green and blue values of the colour being chosen. TRUE with rgbResult set when the user
// accepts; FALSE when the dialog is cancelled, the structure is missing or its size is wrong
// (ERROR_INVALID_PARAMETER). Hooks and templates of one's own are not offered.
BOOL ChooseColorW(LPCHOOSECOLORW lpcc);
#define ChooseColor ChooseColorW
