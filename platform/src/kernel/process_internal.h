// Starting programs (process.cpp), shared with the shell's ShellExecuteA and help, and the
// folders the suite's programs and libraries are found in (modules.cpp). Not part of the layer's
// public interface.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/types.h"

namespace pf {

// The arguments of a command line (UTF-8) by the platform's rules (process.h).
std::vector<std::string> SplitCommandLine(std::string_view utf8);
// The suite program a bare name ("X.EXE", "x") names in the binaries' folder or the module
// search folders (Linux path), or empty.
std::string FindSuiteProgram(const std::string& sjisName);
// The binaries' folder, then the module search folders (modules.cpp).
std::vector<std::string> ModuleSearchFolders();
// The binaries' folder: the layer's own folder (a real path; empty when unknown).
const std::string& LayerFolder();
// True when the Linux file is a suite program (it lies in one of those folders).
bool IsSuiteProgram(const std::string& linuxPath);

struct StartRequest {
  std::string program;            // Linux path, or a bare name looked up in $PATH
  std::vector<std::string> argv;  // argv[0] included (UTF-8)
  std::string folder;             // working folder (Linux), empty: the caller's
  const std::vector<std::string>* environment = nullptr;  // null: the caller's
  bool suiteLibraries = false;  // a program outside the binaries' folder finds them
};
// Starts the program; a process object's handle, or null with the last error set.
HANDLE StartProcess(const StartRequest& request);
// Starts a helper program of the desktop (xdg-open) and lets it run: reaped when it ends.
// 0 or the errno of the start.
int StartDetached(const std::string& program, const std::vector<std::string>& argv);
// Runs a helper program to its end and keeps what it writes to its output (at most 64 KiB).
// Its exit status, or -1 when it could not start.
int RunCaptured(const std::string& program, const std::vector<std::string>& argv,
                std::string& output);

}  // namespace pf
