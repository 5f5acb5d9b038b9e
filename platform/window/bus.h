// The message bus between the programs of the device. Each program that has windows (or sends
// to another program's window) has a spool and two wake-up sockets in run/: its threads that wait
// on their message queues are woken through one, its bus thread through the other, and whoever
// is woken takes in the messages posted and sent to its windows and the answers to its own sends
// (bus.cpp). Internal to the area.
#pragma once

#include <cstddef>

#include "platform/window/records.h"
#include "platform/window/window_internal.h"

namespace nvwin {

// The largest memory a message between programs may carry (WM_COPYDATA's bytes, a title).
constexpr size_t kMaxPayload = 65536;

// Starts this program's socket and bus thread once; false (last error set) when it cannot.
bool EnsureBus();
// Posts to a window of another program without waiting for it; false when that program is gone
// (ERROR_INVALID_WINDOW_HANDLE) or already keeps as many posts as it may (ERROR_NOT_ENOUGH_MEMORY).
bool BusPost(const WindowRecord& target, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// Sends to a window of another program and waits for the answer (running messages sent to this
// thread meanwhile). False with the last error set when it fails, times out or is stopped.
bool BusSend(const WindowRecord& target, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam,
             DWORD timeoutMs, LRESULT* result);
// Answers a message that another program sent.
void BusReply(const SentItem& item, bool ok, LRESULT result);
// Posts from other programs kept beyond a queue's bound (count added or taken away): they count
// against the bound those programs see, so what this program keeps for them stays bounded.
void BusHeldPosts(int count);
// Lets go of what this program keeps open to reach programs that have ended (their spools stay
// mapped and their sockets connected until then).
void BusDropEndedLinks();

// A thread about to wait on its message queue counts itself among those that senders wake
// directly, and gets the wait socket to poll while it waits; -1 (nothing counted) when the bus
// is not started or the thread cannot poll. Every begin that gave a socket is ended once the
// wait is over.
int BusWatchBegin();
void BusWatchEnd();
// Takes the wake-ups of the wait socket and the records they announce (a waiting thread, when
// the socket is readable).
void BusPump();

}  // namespace nvwin
