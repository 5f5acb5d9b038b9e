// The clipboard of the device: one per device, shared by all its programs, for Unicode text.
// A program opens it (only one program at a time may), empties it, hands it a local memory
// block of text or reads the text back, and closes it.
#pragma once

#include "platform/base/types.h"
#include "platform/kernel/local_memory.h"
#include "platform/window/window.h"

#define CF_UNICODETEXT 13

// FALSE (ERROR_ACCESS_DENIED) while another program, or another thread, has it open.
BOOL OpenClipboard(HWND hWndNewOwner);
BOOL CloseClipboard();
// Needs the clipboard open by this thread; the window given to OpenClipboard becomes the owner.
BOOL EmptyClipboard();
// CF_UNICODETEXT only: hMem is a local memory block of text (up to its terminator, within the
// block), which the clipboard then owns and frees. Returns hMem, null on failure.
HANDLE SetClipboardData(UINT uFormat, HANDLE hMem);
// The text as a local memory block the clipboard owns until it is closed; null when there is no
// text or the clipboard is not open by this thread.
HANDLE GetClipboardData(UINT uFormat);
BOOL IsClipboardFormatAvailable(UINT format);
HWND GetClipboardOwner();
