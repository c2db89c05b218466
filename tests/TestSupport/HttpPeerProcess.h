#pragma once
// Starts the loopback HTTP(S) peer (tools/LocalServers/http_peer.py) as a child process and reads the
// line of ports it prints; shared by the tests' HttpPeer and the web-request benchmark.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

// The build's Python interpreter (Python3_EXECUTABLE), which the peers' Debian modules are
// installed for; python3 on the PATH where a program is built without it.
#ifndef VELTO_PYTHON
#define VELTO_PYTHON "python3"
#endif

struct HttpPeerProcess {
  /// Runs the build's Python with the peer script and its arguments; answers the first line it
  /// printed (empty when it did not start).
  std::string Start(const char* script, const std::vector<std::string>& arguments) {
    int out[2];
    if (pipe(out) != 0) return {};
    pid = fork();
    if (pid < 0) return {};
    if (pid == 0) {
      dup2(out[1], 1);
      close(out[0]);
      std::vector<char*> argv = {const_cast<char*>(VELTO_PYTHON), const_cast<char*>(script)};
      for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
      argv.push_back(nullptr);
      execvp(VELTO_PYTHON, argv.data());
      _exit(127);
    }
    close(out[1]);
    std::string line;
    char c = 0;
    while (read(out[0], &c, 1) == 1 && c != '\n') line += c;
    close(out[0]);
    return line;
  }
  void Stop() {
    if (pid > 0) {
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
    }
    pid = -1;
  }

  pid_t pid = -1;
};
