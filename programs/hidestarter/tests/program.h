// The built programs of the suite started from tests: their folder and a started program.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "wait_until.h"

extern char** environ;

namespace programtest {

// The folder of the test executable, where the built programs lie too.
inline std::string BinaryFolder() {
  char exe[4096];
  const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  std::string path(exe, n > 0 ? n : 0);
  return path.substr(0, path.rfind('/'));
}

// Makes `home` (a new folder) the HOME of this process and of the programs it starts, with none
// of the suite's folders set from outside, and runs the suite's set-up there as a person's first
// `./build.sh run` does: false when that fails.
inline bool FreshHome(const std::string& home) {
  if (mkdir(home.c_str(), 0700) != 0) return false;
  setenv("HOME", home.c_str(), 1);
  for (const char* name :
       {"IMAGESUITE_DATA", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "LD_LIBRARY_PATH"})
    unsetenv(name);
  return system(("'" + BinaryFolder() + "/suitesetup'").c_str()) == 0;
}

// A program started with posix_spawn (arguments in UTF-8), stderr into a file when given.
class Program {
 public:
  Program(const std::string& path, const std::vector<std::string>& args,
          const std::string& errorFile = "") {
    std::vector<char*> argv = {const_cast<char*>(path.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!errorFile.empty())
      posix_spawn_file_actions_addopen(&actions, 2, errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                       0600);
    if (posix_spawn(&pid_, path.c_str(), &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  Program(const Program&) = delete;
  ~Program() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  // The exit status; -1 (the test fails) when it has not ended within the limit.
  int Wait(long long limitMs = 30000) {
    int status = -1;
    if (!pftest::WaitUntil([&] { return Ended(&status); }, "the program's end", limitMs)) return -1;
    return status;
  }
  bool Ended(int* status) {
    int raw = 0;
    if (pid_ <= 0 || waitpid(pid_, &raw, WNOHANG) != pid_) return false;
    pid_ = -1;
    *status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    return true;
  }

 private:
  pid_t pid_ = -1;
};

}  // namespace programtest
