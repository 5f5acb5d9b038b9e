// The few list-view messages the view framework sends to a view's child list (drag and key
// scrolling), with the handheld's numbers, for as long as the list control declares none.
#pragma once

#ifndef LVM_FIRST
#define LVM_FIRST 0x1000
#endif
#ifndef LVM_GETITEMCOUNT
#define LVM_GETITEMCOUNT (LVM_FIRST + 4)
#endif
#ifndef LVM_GETITEMRECT
#define LVM_GETITEMRECT (LVM_FIRST + 14)
#endif
#ifndef LVM_SCROLL
#define LVM_SCROLL (LVM_FIRST + 20)
#endif
#ifndef LVIR_BOUNDS
#define LVIR_BOUNDS 0
#endif
