// The nvdevice commands: each takes the arguments after its name and returns the exit code.
#pragma once

#include <string>

namespace nvdevice {

// Makes the device root with its folders and the default settings; keeps what exists. False with
// the reason in *error.
bool MakeDevice(std::string* error);

int Init(int argc, char** argv);
int RegGet(int argc, char** argv);
int RegSet(int argc, char** argv);
int RegDel(int argc, char** argv);
int RegExport(int argc, char** argv);
int RegImport(int argc, char** argv);
int Install(int argc, char** argv);
int Uninstall(int argc, char** argv);
int Run(int argc, char** argv);
int Path(int argc, char** argv);
int Screenshot(int argc, char** argv);
int Tap(int argc, char** argv);
int Drag(int argc, char** argv);
int Key(int argc, char** argv);
int Log(int argc, char** argv);
int Status(int argc, char** argv);
int Notifyd(int argc, char** argv);

}  // namespace nvdevice
