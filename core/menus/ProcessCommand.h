// The commands that need no console window: starting the updater with a switch (and telling
// every program which stage is being fetched), the settings program, the maker's web pages, the
// download counters and the kinds of automatic update. Kept free of the shell state so that the
// home-screen item can run the same routine.
#pragma once

#include "core/options/OutsideServices.h"
#include "platform/base/types.h"

// The text value of the product key naming the maker's web site (a base address without a
// trailing "/"); missing or empty means the built-in one.
#define NV_MAKER_WEB_SITE NV_SETTING_MAKER_WEB_SITE
#define NV_MAKER_WEB_SITE_DEFAULT NV_DEFAULT_MAKER_WEB_SITE

// True when the id is one of these commands. With stopFirst, the commands that download or
// clear data first end the running helper processes.
bool ProcessCommand(UINT id, int locationIndex, bool stopFirst);

// Starts a program of the installation folder with the arguments, reporting a missing file to
// the user; the console does not wait for it. True when the process was created.
bool LaunchProgram(LPCWSTR fileName, LPCWSTR arguments);
// The updater with a command line of its protocol (core/signalling/UpdaterProtocol.h).
bool StartUpdater(LPCWSTR arguments);
