// Message boxes: a question or note with a caption, an icon and a set of buttons. Declared with
// the windows, where programs have always found them; the box itself is a dialog's work and is
// made by the dialog area (platform/dialog/message_box.cpp), a floor above.
//
// With a user at the screen (see platform/dialog/user_at_screen.h) a box is drawn as a popup
// window of its own class, sized to the text and centred on the work area, and waits: its
// owner's top-level window is disabled and the box runs a message loop of its own until a
// button is tapped (down and up on the same button) or a key answers: Return presses the focused
// button (the default button at first), Escape answers Cancel, or No, where the box has one
// (and OK on a box with OK alone), Left, Up and Shift+Tab move the focus to the button before,
// Right, Down and Tab to the one after. A WM_QUIT that arrives meanwhile ends the box with 0 and
// is posted again, so the program's own loop sees it.
//
// Without a user (the default headless device) a box is answered at once: by the next message
// box line of the device's answer script when there is one (run/msgbox-script in the device
// root: one answer per line, such as IDYES or 6, each line consumed by the box that takes it,
// across all programs of the device; lines for dialogs, see platform/dialog/dialog.h, are left
// for them), else by the box's default button (MB_DEFBUTTON1..4; the first button when the box
// has fewer). A scripted answer that is not one of the box's buttons is consumed and the default
// button answers instead.
//
// Every box shown is recorded as one line in run/msgbox.log, so tests can check what the user
// would have seen:
//   caption="..." text="..." type=0x00000024 answer=IDYES by=script
// with backslash, double quote, line feed, carriage return and tab written as \\, \", \n, \r
// and \t; "by" is "script", "default", "default script=NAME" for a refused script answer, "user"
// for a box a person answered and "quit" for one ended by WM_QUIT.
#pragma once

#include "platform/base/types.h"

#define MB_OK 0x00000000L
#define MB_OKCANCEL 0x00000001L
#define MB_ABORTRETRYIGNORE 0x00000002L
#define MB_YESNOCANCEL 0x00000003L
#define MB_YESNO 0x00000004L
#define MB_RETRYCANCEL 0x00000005L

#define MB_ICONHAND 0x00000010L
#define MB_ICONQUESTION 0x00000020L
#define MB_ICONEXCLAMATION 0x00000030L
#define MB_ICONASTERISK 0x00000040L
#define MB_ICONWARNING MB_ICONEXCLAMATION
#define MB_ICONERROR MB_ICONHAND
#define MB_ICONINFORMATION MB_ICONASTERISK
#define MB_ICONSTOP MB_ICONHAND

#define MB_DEFBUTTON1 0x00000000L
#define MB_DEFBUTTON2 0x00000100L
#define MB_DEFBUTTON3 0x00000200L
#define MB_DEFBUTTON4 0x00000300L

#define MB_APPLMODAL 0x00000000L
#define MB_SYSTEMMODAL 0x00001000L
#define MB_TASKMODAL 0x00002000L
#define MB_SETFOREGROUND 0x00010000L
#define MB_TOPMOST 0x00040000L

#define MB_TYPEMASK 0x0000000FL
#define MB_ICONMASK 0x000000F0L
#define MB_DEFMASK 0x00000F00L

#ifndef IDOK
#define IDOK 1
#endif
#ifndef IDCANCEL
#define IDCANCEL 2
#endif
#ifndef IDABORT
#define IDABORT 3
#endif
#ifndef IDRETRY
#define IDRETRY 4
#endif
#ifndef IDIGNORE
#define IDIGNORE 5
#endif
#ifndef IDYES
#define IDYES 6
#endif
#ifndef IDNO
#define IDNO 7
#endif

// Returns the button chosen (IDOK ... IDNO), or 0 with ERROR_INVALID_PARAMETER for a type
// whose button set is unknown. A null text or caption counts as empty (the handheld shows
// "Error" for a null caption).
int MessageBoxW(HWND hWnd, LPCWSTR lpText, LPCWSTR lpCaption, UINT uType);
