// A loopback server for tests of URL reading (loopback_server.py beside this header): http,
// https with a fresh self-signed certificate, or ftp on 127.0.0.1, serving one folder.
//
//   suitetest::LoopbackServer http("http", folder);
//   if (!http.Started()) GTEST_SKIP() << "python3 cannot serve";
//   std::string url = http.Url("/a.gif");
//
// The server ends with the object (its stdin is closed; it exits and is waited for).
#pragma once

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

extern char** environ;

namespace suitetest {

class LoopbackServer {
 public:
  LoopbackServer(const std::string& scheme, const std::string& folder) : scheme_(scheme) {
    std::string here = __FILE__;
    std::string script = here.substr(0, here.rfind('/') + 1) + "loopback_server.py";
    int in[2], out[2];
    if (pipe(in) != 0) return;
    if (pipe(out) != 0) {
      close(in[0]), close(in[1]);
      return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, in[1]);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    const char* argv[] = {"/usr/bin/python3", script.c_str(), scheme.c_str(), folder.c_str(),
                          nullptr};
    if (posix_spawn(&pid_, "/usr/bin/python3", &actions, nullptr, const_cast<char**>(argv),
                    environ) != 0)
      pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]), close(out[1]);
    stdin_ = in[1];
    FILE* reader = fdopen(out[0], "r");
    if (reader == nullptr) {
      close(out[0]);
      return;
    }
    if (pid_ > 0 && std::fscanf(reader, "%d", &port_) != 1) port_ = 0;
    std::fclose(reader);
  }
  ~LoopbackServer() {
    if (stdin_ >= 0) close(stdin_);
    if (pid_ > 0) {
      int status = 0;
      waitpid(pid_, &status, 0);
    }
  }
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  bool Started() const { return port_ > 0; }
  int Port() const { return port_; }
  std::string Url(const std::string& path) const {
    return scheme_ + "://127.0.0.1:" + std::to_string(port_) + path;
  }

 private:
  std::string scheme_;
  pid_t pid_ = -1;
  int stdin_ = -1;
  int port_ = 0;
};

}  // namespace suitetest
