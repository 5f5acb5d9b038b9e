// The device root: one folder that holds everything of one device (its file system under fs/,
// its registry in registry.db, its run-time markers and sockets under run/).
#pragma once

#include <string>

namespace nvdev {

// NIMBOVA_DEVICE when set and not empty, else the per-user default
// ($XDG_DATA_HOME or ~/.local/share)/nimbova/device. Read on every call, so a process that
// changes the variable (a test) sees the new root at once.
std::string DeviceRoot();

// <root>/fs, the device's file system.
std::string FsRoot();

// <root>/run, created on demand with mode 0700: the message bus and markers are the user's alone.
std::string RunDir();

// <root>/registry.db.
std::string RegistryPath();

// Appends text to the file run/<name> (made with mode 0600), in one append so that lines from
// several programs never mix; the logs that tests and people read (shell.log, msgbox.log,
// notifications.log, ...) are written this way. False when the file cannot be written.
bool AppendToRunFile(const std::string& name, const std::string& text);

// Creates a folder and its parents (mode given for the last one); true when it exists afterwards.
bool MakeDirs(const std::string& path, unsigned mode = 0755);

// MakeDirs for a folder of the device (path starts with DeviceRoot()). A root that this process
// has found in place and that is gone now was removed on purpose (a finished test, a discarded
// device): its run-time folders are not made again, so a late write cannot bring it back.
// False then, and whenever the folder cannot be made.
bool MakeDeviceDirs(const std::string& path, unsigned mode = 0755);

// Called at a program's start: a root in place now counts as found, so that a program whose
// first write comes after its device was removed does not make the root again.
void NoteDeviceRootInUse();

}  // namespace nvdev
