#pragma once
// Starts the loopback game or match server (tools/LocalServers/ws_peer.py) with a scenario, over TLS
// with a CA and a certificate for 127.0.0.1 made with openssl at test time in the process
// folder. Cues go to the peer's standard input; the peer logs every envelope, opened and closed
// connection and fault as one JSON line, which tests read back.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "tests/TestSupport/PeerLog.h"
#include "tests/TestSupport/ProcessTempDir.h"

/// Runs a connection's frames until the predicate holds (real time bounds only a hang).
template <class Client, class P>
bool FramesUntil(Client* client, P predicate) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < deadline) {
    client->Update();
    if (predicate()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

class WsPeer {
 public:
  ~WsPeer() { Stop(); }

  /// Makes the certificates (once per process folder) and starts the peer; false when it did
  /// not come up. `name` keeps the log files of several peers apart.
  bool Start(const std::string& role, const std::string& scenario, const std::string& name,
             const std::vector<std::string>& extra = {}) {
    const std::string folder = ProcessTempDir();
    if (!MakeCertificates(folder)) return false;
    m_LogPath = folder + name + "_ws_peer_log.jsonl";
    std::remove(m_LogPath.c_str());
    std::vector<std::string> arguments = {VELTO_TEST_WS_PEER,
                                          "--role",
                                          role,
                                          "--scenario",
                                          std::string(VELTO_TEST_PEER_SCENARIOS) + "/" + scenario,
                                          "--cert",
                                          folder + "server.pem",
                                          "--key",
                                          folder + "server.key",
                                          "--log",
                                          m_LogPath,
                                          "--limit",
                                          "110"};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    int in[2], out[2];
    if (pipe(in) != 0) return false;
    if (pipe(out) != 0) return false;
    m_Pid = fork();
    if (m_Pid < 0) return false;
    if (m_Pid == 0) {
      dup2(in[0], 0);
      dup2(out[1], 1);
      close(in[1]);
      close(out[0]);
      std::vector<char*> argv = {const_cast<char*>("/usr/bin/python3")};
      for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execv("/usr/bin/python3", argv.data());
      _exit(127);
    }
    close(in[0]);
    close(out[1]);
    m_Cues = in[1];
    std::string line;
    char c = 0;
    while (read(out[0], &c, 1) == 1 && c != '\n') line += c;
    close(out[0]);
    m_Port = std::atoi(line.c_str());
    return m_Port > 0;
  }

  /// Sends one cue line; the peer runs the scenario's steps for it.
  void Cue(const std::string& name) {
    const std::string line = name + "\n";
    if (m_Cues >= 0 && write(m_Cues, line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
      // The peer has gone; the test's own checks report what is missing.
    }
  }

  void Stop() {
    if (m_Cues >= 0) close(m_Cues);
    m_Cues = -1;
    if (m_Pid > 0) {
      kill(m_Pid, SIGTERM);
      waitpid(m_Pid, nullptr, 0);
    }
    m_Pid = -1;
  }

  int Port() const { return m_Port; }
  std::string Url(const std::string& path = "/") const { return "wss://127.0.0.1:" + std::to_string(m_Port) + path; }
  std::string CAFile() const { return ProcessTempDir() + "ca.pem"; }
  std::string OtherCAFile() const { return ProcessTempDir() + "other_ca.pem"; }
  /// Every record logged so far, one JSON line each (a line still being written left out).
  std::string Log() const { return ReadPeerLog(m_LogPath); }

 private:
  static bool MakeCertificates(const std::string& folder) {
    if (std::ifstream(folder + "server.pem").good() && std::ifstream(folder + "other_ca.pem").good()) return true;
    std::ofstream(folder + "server.ext") << "subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\n";
    const std::string quiet = " > /dev/null 2>&1";
    const std::string ec = " -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";
    const std::string ca =
        " -days 2 -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign";
    const std::string commands[] = {
        "openssl req -x509" + ec + " -keyout " + folder + "ca.key -out " + folder + "ca.pem -subj /CN=VeltoTestCA" +
            ca + quiet,
        "openssl req -x509" + ec + " -keyout " + folder + "other_ca.key -out " + folder +
            "other_ca.pem -subj /CN=VeltoOtherCA" + ca + quiet,
        "openssl req" + ec + " -keyout " + folder + "server.key -out " + folder + "server.csr -subj /CN=127.0.0.1" +
            quiet,
        "openssl x509 -req -in " + folder + "server.csr -CA " + folder + "ca.pem -CAkey " + folder +
            "ca.key -CAcreateserial -out " + folder + "server.pem -days 2 -extfile " + folder + "server.ext" + quiet,
    };
    for (const std::string& command : commands)
      if (std::system(command.c_str()) != 0) return false;
    return true;
  }

  pid_t m_Pid = -1;
  int m_Cues = -1;
  int m_Port = 0;
  std::string m_LogPath;
};
