// The "msctls_updown32" class's styles, messages and notification with the handheld's numbers.
#pragma once

#include "platform/base/types.h"
#include "platform/shell/shell_ui.h"

#define UPDOWN_CLASS u"msctls_updown32"

#define UDS_WRAP 0x0001
#define UDS_SETBUDDYINT 0x0002
#define UDS_ALIGNRIGHT 0x0004
#define UDS_ALIGNLEFT 0x0008
#define UDS_AUTOBUDDY 0x0010
#define UDS_ARROWKEYS 0x0020
#define UDS_HORZ 0x0040
#define UDS_NOTHOUSANDS 0x0080

#define UD_MAXVAL 0x7fff
#define UD_MINVAL (-UD_MAXVAL)

#define UDM_SETRANGE 0x0465
#define UDM_GETRANGE 0x0466
#define UDM_SETPOS 0x0467
#define UDM_GETPOS 0x0468
#define UDM_SETBUDDY 0x0469
#define UDM_GETBUDDY 0x046A
#define UDM_SETACCEL 0x046B
#define UDM_GETACCEL 0x046C
#define UDM_SETBASE 0x046D
#define UDM_GETBASE 0x046E
#define UDM_SETRANGE32 0x046F
#define UDM_GETRANGE32 0x0470
#define UDM_SETPOS32 0x0471
#define UDM_GETPOS32 0x0472

#define UDN_FIRST (0U - 721U)
#define UDN_DELTAPOS (UDN_FIRST - 1)

typedef struct _NM_UPDOWN {
  NMHDR hdr;
  int iPos;
  int iDelta;
} NMUPDOWN, *LPNMUPDOWN;

// What the up-down tells its parent of each step (the message the buddy's direction names).
#ifndef WM_HSCROLL
#define WM_HSCROLL 0x0114
#endif
#ifndef WM_VSCROLL
#define WM_VSCROLL 0x0115
#endif
#ifndef SB_THUMBPOSITION
#define SB_THUMBPOSITION 4
#endif
#ifndef SB_ENDSCROLL
#define SB_ENDSCROLL 8
#endif
