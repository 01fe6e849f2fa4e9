// Platform-internal: the running program and the libraries built into the device.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "../windef.h"

namespace plat {

// Called once by the host main() before WinMain: records the program's name (argv[0]'s file
// name) and its command line (the arguments, without the program name).
void InitProcess(int argc, char** argv);
// The program's name without directory ("Contacts"), "" before InitProcess.
std::string ProgramName();

// Libraries of the device. LoadLibraryW matches the file name of the path case-insensitively
// ("\windows\ossvcs.dll" and "OSSVCS.DLL" are one library). The lookup answers an export by
// name (ordinal 0) or by ordinal (name null); null when there is none.
using LibraryLookup = std::function<FARPROC(const char* name, unsigned ordinal)>;
void RegisterBuiltinLibrary(const WCHAR* path, LibraryLookup lookup);

// The device program of an image name ("\windows\tmail.exe", "tmail.exe" and "tmail" are one
// program), found only in the folders of the device's programs: $DORVANE_PROGRAMS
// (colon-separated), else the build's programs folder, where every program of the device is
// linked under its device name. "" when the device has no such program.
std::string FindDeviceProgram(const std::u16string& image);

// Starts a device program as a child of this process, as CreateProcessW does: the command
// line is its one argument (none when empty), the environment this process's, with
// DORVANE_DEVICE naming the current device. It keeps none of this process's descriptors: its
// standard input is empty, its standard output and error go to ProgramLogPath(program). 0 with
// the child's id in *pid, else an errno value.
int SpawnDeviceProgram(const std::string& program, const std::string& command_line, int* pid);
// The log on the current device of a program started by SpawnDeviceProgram: log/NAME.log in
// the device's folder, NAME the program file's name.
std::string ProgramLogPath(const std::string& program);

// Starts `program` with `args` (args[0] included) detached from this process: no zombie, no
// terminal, standard input and output on /dev/null, standard error too unless `keep_stderr`.
// `env` replaces the environment when given. Answers once the program has been handed to
// exec; false with a message when it could not be started.
bool SpawnDetached(const std::string& program, const std::vector<std::string>& args,
                   const std::vector<std::string>* env, bool keep_stderr, std::string* error);

}  // namespace plat
