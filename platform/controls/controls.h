// The standard controls every program can create by class name ("STATIC", "BUTTON"), and by the
// predefined ordinals of dialog templates: their styles, messages and notifications with the
// handheld's numbers, since templates and the suite's code hold these numbers.
#pragma once

#include "platform/base/types.h"
#include "platform/window/window.h"

// Static styles: the low bits choose the alignment of the text.
#define SS_LEFT 0x00000000L
#define SS_CENTER 0x00000001L
#define SS_RIGHT 0x00000002L
#define SS_TYPEMASK 0x0000001FL
#define SS_NOPREFIX 0x00000080L
#define SS_NOTIFY 0x00000100L
#define SS_CENTERIMAGE 0x00000200L
#define STN_CLICKED 0

// Button styles: the low four bits choose the kind.
#define BS_PUSHBUTTON 0x00000000L
#define BS_DEFPUSHBUTTON 0x00000001L
#define BS_CHECKBOX 0x00000002L
#define BS_AUTOCHECKBOX 0x00000003L
#define BS_RADIOBUTTON 0x00000004L
#define BS_3STATE 0x00000005L
#define BS_AUTO3STATE 0x00000006L
#define BS_GROUPBOX 0x00000007L
#define BS_AUTORADIOBUTTON 0x00000009L
#define BS_OWNERDRAW 0x0000000BL
#define BS_TYPEMASK 0x0000000FL
#define BS_LEFTTEXT 0x00000020L
#define BS_MULTILINE 0x00002000L
#define BS_NOTIFY 0x00004000L

#define BM_GETCHECK 0x00F0
#define BM_SETCHECK 0x00F1
#define BM_GETSTATE 0x00F2
#define BM_SETSTATE 0x00F3
#define BM_SETSTYLE 0x00F4
#define BM_CLICK 0x00F5
#define BST_UNCHECKED 0x0000
#define BST_CHECKED 0x0001
#define BST_INDETERMINATE 0x0002
#define BST_PUSHED 0x0004
#define BST_FOCUS 0x0008
#define BN_CLICKED 0

// Colour questions a control asks its parent before painting: wParam the control's DC, lParam
// the control; the parent answers with a brush for the background, or 0 for the default.
#define WM_CTLCOLORBTN 0x0135
#define WM_CTLCOLORSTATIC 0x0138

#include "platform/controls/common_controls.h"
#include "platform/controls/dialog_codes.h"
#include "platform/controls/list_controls.h"
