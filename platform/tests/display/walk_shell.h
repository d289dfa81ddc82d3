// Shell helpers of the tests that drive the built programs on an X server as a person does (the
// walks, the shelf's and the gallery's display tests): commands run through the shell, xdotool
// for windows, keys and clicks.
#pragma once

#include <errno.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <utility>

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

// A screenshot of the whole screen (window "") or of one window as xwd dumps it, at `path`
// (the checkers read the dump itself); false, and no file, when none could be taken.
inline bool Dump(const std::string& window, const std::string& path) {
  unlink(path.c_str());
  const std::string command =
      "xwd -silent " + (window.empty() ? "-root" : "-id " + window) + " -out " + Quoted(path);
  if (system(command.c_str()) == 0) return true;
  unlink(path.c_str());
  return false;
}

// Keeps a dump for a person to look at, as SUITE_SHOTS_DIR/<name>.png (nothing when that is
// not set).
inline void KeepAsPng(const std::string& dump, const std::string& name) {
  const char* dir = getenv("SUITE_SHOTS_DIR");
  if (!dir || !*dir || dump.empty()) return;
  mkdir(dir, 0755);
  system(("convert " + Quoted(dump) + " " + Quoted(std::string(dir) + "/" + name + ".png") +
          " 2>/dev/null")
             .c_str());
}

// The walks' checker (walk_checks.py) as one process of its own that answers check after check
// (its "serve" form): started at the first check, ended with the object. Run gives what the
// shell form `python3 walk_checks.py ARGS 2>&1; echo status $?` gives.
class Checker {
 public:
  explicit Checker(std::string script) : script_(std::move(script)) {}
  Checker(const Checker&) = delete;
  Checker& operator=(const Checker&) = delete;
  ~Checker() { Stop(); }

  // ARGS are the check's words as a shell takes them (single quotes, "> FILE" last).
  std::string Run(const std::string& args) {
    if (pid_ <= 0 && !Start()) return "the checker did not start\nstatus 127\n";
    const std::string request = args + "\n";
    for (size_t sent = 0; sent < request.size();) {
      const ssize_t n = send(fd_, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return Failed("the checker took no check");
      sent += size_t(n);
    }
    // "STATUS LENGTH\n", then LENGTH bytes of output.
    std::string head;
    for (char c = 0; head.size() < 64;) {
      const ssize_t n = recv(fd_, &c, 1, 0);
      if (n < 0 && errno == EINTR) continue;
      if (n != 1 || c == '\n') break;
      head += c;
    }
    int status = 0;
    size_t length = 0;
    if (sscanf(head.c_str(), "%d %zu", &status, &length) != 2)
      return Failed("the checker's answer broke off");
    std::string output(length, '\0');
    for (size_t got = 0; got < length;) {
      const ssize_t n = recv(fd_, output.data() + got, length - got, 0);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return Failed("the checker's answer broke off");
      got += size_t(n);
    }
    return output + "status " + std::to_string(status) + "\n";
  }

 private:
  bool Start() {
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 0);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    const char* argv[] = {"/usr/bin/python3", script_.c_str(), "serve", nullptr};
    pid_t pid = -1;
    const int spawned =
        posix_spawn(&pid, argv[0], &actions, nullptr, const_cast<char* const*>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (spawned != 0) {
      close(fds[0]);
      return false;
    }
    pid_ = pid;
    fd_ = fds[0];
    return true;
  }

  // The checker ends at the end of its input.
  void Stop() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    if (pid_ > 0)
      while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
      }
    pid_ = -1;
  }

  std::string Failed(const std::string& why) {
    Stop();
    return why + "\nstatus 1\n";
  }

  std::string script_;
  pid_t pid_ = -1;
  int fd_ = -1;
};

}  // namespace walktest
