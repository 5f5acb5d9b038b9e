// A walk through a folder and the folders below it, for a search a person starts over storage of
// unknown shape (a card, a download). The device's file system may hold links that lead back up
// (a folder linked into itself, two folders linked into each other), and FindFirstFile lists a
// link as the folder it leads to: a plain recursion over the listing goes round without end. The
// walk knows a folder by what it is, not by the path it was reached on, and enters each real
// folder once; it takes the deadline of the run it belongs to, so that even a card of real
// folders beyond counting cannot hold the run past it.
#pragma once

#include <functional>

#include "platform/base/types.h"
#include "platform/kernel/deadline.h"

// One folder the walk reached: the folder it was listed in (for the start, the folder given),
// its name there (for the start, the name given, which may be empty) and the two joined.
struct WALKED_FOLDER {
  LPCWSTR parent;
  LPCWSTR name;
  LPCWSTR path;
};

// What the walk does after a folder: enter its sub-folders, or pass them by.
enum class FolderWalkStep { kEnter, kPass };

// Visits folder\name (the folder itself when name is empty), then, depth first in FindFirstFile's
// order, every folder below it that the visits let it enter. A folder already visited (through a
// link, or its own path) is not visited again; links that lead out of the device are not listed.
// ERROR_SUCCESS when the walk is whole; ERROR_TIMEOUT when the deadline passed first (the folders
// left are not visited); ERROR_PATH_NOT_FOUND when the start is no folder.
[[nodiscard]] DWORD WalkDeviceFolders(LPCWSTR folder, LPCWSTR name, const Deadline& deadline,
                                      const std::function<FolderWalkStep(const WALKED_FOLDER&)>& visit);
