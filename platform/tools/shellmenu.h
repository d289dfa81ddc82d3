// shellmenu: what the desktop shell does with context-menu handlers, for the files given.
//
//   shellmenu [--flags N] [--first N] [--list] FILE...
//       each class under HKEY_CLASSES_ROOT\*\shellex\ContextMenuHandlers\<name> (the key's
//       default value, else its name, as a class id) is created, initialised with a data object
//       holding the files (CF_HDROP) and asked QueryContextMenu(menu, 0, first, 0x7FFF, flags)
//       (first defaults to 1, flags to CMF_NORMAL); one line per answer and per entry, UTF-8,
//       fields separated by tabs:
//           <class id> result 0x<hresult>
//           <class id> <offset> separator
//           <class id> <offset> string <text> <help text (A)> <help text (W)>
//   shellmenu [--flags N] [--first N] --invoke CLSID OFFSET FILE...
//       the same for that one class, then InvokeCommand of the entry at that offset; status 1
//       when the handler added no such entry or the command failed.
//   shellmenu --register CLSID MODULE NAME     writes the class (InprocServer32 = MODULE,
//                                               ThreadingModel Apartment) and the handler key
//   shellmenu --unregister CLSID NAME          removes them (and the handler folders left empty)
//
// FILE and MODULE are Linux paths (or suite paths "C:\..."; MODULE may be a suite name).
// Status: 0 done, 1 the command was not run, 2 bad arguments or a handler that cannot be made.
#pragma once

#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

int ShellMenuRun(int argc, char** argv, FILE* out);

// The data object handlers are initialised with: CF_HDROP of `files` (suite paths, ANSI), a new
// global block per GetData. Returned with one reference.
IDataObject* ShellMenuFileList(const std::vector<std::string>& files);
