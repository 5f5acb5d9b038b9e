// The nvdevice commands: each takes the arguments after its name and returns the exit code.
#pragma once

namespace nvdevice {

int Init(int argc, char** argv);
int Reg(int argc, char** argv);
int RegGet(int argc, char** argv);
int RegSet(int argc, char** argv);
int RegDel(int argc, char** argv);
int RegExport(int argc, char** argv);
int RegImport(int argc, char** argv);
int Install(int argc, char** argv);
int Run(int argc, char** argv);
int Path(int argc, char** argv);
int Screenshot(int argc, char** argv);

}  // namespace nvdevice
