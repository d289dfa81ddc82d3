// PF_WINMAIN's main: the GUI entry's arguments from the Linux ones.
#include <stdio.h>
#include <sys/stat.h>

#include <string>

#include "kernel/codepage_internal.h"
#include "kernel/command_line.h"
#include "kernel/paths_internal.h"
#include "platform/program_entry.h"
#include "user/backend.h"
#include "windows.h"

namespace {

// Whether an argument starting with "/" is an absolute Linux path rather than a switch such
// as "/REPEAT": it has a folder part, or it names something that exists.
bool IsLinuxPath(std::string_view arg) {
  if (!arg.starts_with('/')) return false;
  if (arg.find('/', 1) != std::string_view::npos) return true;
  struct stat st;
  return stat(std::string(arg).c_str(), &st) == 0;
}

// The arguments after the program's own, as GetCommandLineA joins them; absolute Linux paths
// in the suite's form.
std::string CommandText(int argc, char** argv) {
  std::string text;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (i > 1) text += ' ';
    text += pf::QuoteArgument(IsLinuxPath(arg) ? pf::ToSuitePath(arg) : pf::Utf8ToSjisLossy(arg));
  }
  return text;
}

}  // namespace

PF_EXTERN_C PF_API int PfRunWinMain(int argc, char** argv, PF_WINMAIN_PROC winMain) {
  static std::string text;  // WinMain's text, for the life of the process
  try {
    text = CommandText(argc, argv);
  } catch (...) {
    fputs("the command line could not be read\n", stderr);
    return 1;
  }
  // A program a person starts needs a display, unless running without one was chosen.
  std::string why;
  if (!pf::win::DisplayUsable(&why)) {
    const std::string_view self = argc > 0 && argv[0] ? argv[0] : "program";
    const std::string name(self.substr(self.rfind('/') + 1));
    fprintf(stderr, "%s: no usable display: %s (IMAGESUITE_DISPLAY=none runs without one)\n",
            name.c_str(), why.c_str());
    return PF_EXIT_NODISPLAY;
  }
  return winMain(GetModuleHandleA(nullptr), nullptr, text.data(), SW_SHOWNORMAL);
}
