// Shell helpers of the tests that drive the built programs on an X server as a person does (the
// walks, the shelf's and the gallery's display tests): commands run through the shell, xdotool
// for windows, keys and clicks.
#pragma once

#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>

#include <string>

namespace walktest {

// What a shell command writes to its output.
inline std::string Output(const std::string& command) {
  std::string text;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) text.append(buffer, n);
    pclose(p);
  }
  return text;
}

// Runs a shell command and returns its output with a last line "status N".
inline std::string Checked(const std::string& command) {
  return Output(command + " 2>&1; echo status $?");
}

// True when a Checked report ends with status 0.
inline bool Passed(const std::string& report) {
  return report.size() >= 9 && report.compare(report.size() - 9, 9, "status 0\n") == 0;
}

// A shell word in single quotes (the text holds none).
inline std::string Quoted(const std::string& s) { return "'" + s + "'"; }

// Names as the file system and the X server hold them (UTF-8; plain literals are Shift-JIS).
inline std::string Utf8(const char8_t* s) { return reinterpret_cast<const char*>(s); }

// The suite's name of a path of the disk as typed into a program: drive C: is the root,
// backslashes between names (the text stays UTF-8).
inline std::string SuitePath(const std::string& linuxPath) {
  std::string s = "C:" + linuxPath;
  for (char& c : s)
    if (c == '/') c = '\\';
  return s;
}

// The title of an X window ("" when it has none or is gone).
inline std::string NameOf(const std::string& window) {
  std::string name = Output("xdotool getwindowname " + window + " 2>/dev/null");
  while (!name.empty() && name.back() == '\n') name.pop_back();
  return name;
}

// The first visible window that xdotool's search finds with `search` (its options, as
// "--class '^kqAlbumShelf$'"); "" while there is none.
inline std::string FirstVisible(const std::string& search) {
  const std::string ids = Output("xdotool search --onlyvisible " + search + " 2>/dev/null");
  return ids.substr(0, ids.find('\n'));
}

// The X server's active window ("" when none).
inline std::string ActiveWindow() {
  std::string active = Output("xdotool getactivewindow 2>/dev/null");
  while (!active.empty() && active.back() == '\n') active.pop_back();
  return active;
}

// True when the X window no longer exists.
inline bool Gone(const std::string& window) {
  return Output("xdotool getwindowname " + window + " >/dev/null 2>&1; echo $?") != "0\n";
}

// The first visible dialog window (X class "#32770") other than `except`; "" while there is
// none.
inline std::string DialogOtherThan(const std::string& except) {
  const std::string ids = Output("xdotool search --onlyvisible --class '^#32770$' 2>/dev/null");
  for (size_t at = 0; at < ids.size();) {
    const size_t end = ids.find('\n', at);
    const std::string id = ids.substr(at, end - at);
    if (!id.empty() && id != except) return id;
    at = end == std::string::npos ? ids.size() : end + 1;
  }
  return "";
}

// Activates the window and sends it keys as typed on the keyboard, 150 ms apart.
inline void Keys(const std::string& window, const std::string& keys) {
  ASSERT_EQ(system(("xdotool windowactivate --sync " + window +
                    " key --clearmodifiers --delay 150 " + keys)
                       .c_str()),
            0)
      << keys;
}

// Moves the pointer to a point of the screen and clicks button 1 `count` times.
inline void Click(int x, int y, int count) {
  ASSERT_EQ(system(("xdotool mousemove --sync " + std::to_string(x) + " " + std::to_string(y) +
                    " click --repeat " + std::to_string(count) + " --delay 120 1")
                       .c_str()),
            0);
}

}  // namespace walktest
