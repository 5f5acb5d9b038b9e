// What a control tells a dialog it wants of the keyboard (WM_GETDLGCODE), so that the dialog's
// navigation leaves it the keys it handles itself. Every control answers it; the dialog area
// (a floor above) asks. The numbers are the handheld's.
#pragma once

#ifndef WM_GETDLGCODE
#define WM_GETDLGCODE 0x0087
#endif

// WM_GETDLGCODE answers.
#define DLGC_WANTARROWS 0x0001
#define DLGC_WANTTAB 0x0002
#define DLGC_WANTALLKEYS 0x0004
#define DLGC_WANTMESSAGE 0x0004
#define DLGC_HASSETSEL 0x0008
#define DLGC_DEFPUSHBUTTON 0x0010
#define DLGC_UNDEFPUSHBUTTON 0x0020
#define DLGC_RADIOBUTTON 0x0040
#define DLGC_WANTCHARS 0x0080
#define DLGC_STATIC 0x0100
#define DLGC_BUTTON 0x2000
