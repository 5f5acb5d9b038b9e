// Starting the updater that sits in a given installation folder. The connection stub, the weather
// library, the settings program and the home-screen item each start the updater of their own
// installation with one switch; this is the one place that builds its path and starts it.
#pragma once

#include <string>

#include "core/signalling/UpdaterProtocol.h"
#include "platform/base/types.h"

// Starts folder\nvupdater.exe with the switch's word as its whole command line and does not wait
// for it. A folder without the updater is not an error the user is told about (the caller runs
// unattended): nothing is started and the result is false. True when the process was created.
bool StartUpdaterInFolder(LPCWSTR folder, UpdaterSwitch which);
// The attended form, for a program a person is using: folder\nvupdater.exe with the command line
// (made by FormatUpdaterCommandLine, numbers appended), not waited for; a missing updater is
// reported to the user ("Nimbova component missing"). True when the process was created.
bool StartUpdaterInFolder(LPCWSTR folder, const std::u16string& commandLine);
