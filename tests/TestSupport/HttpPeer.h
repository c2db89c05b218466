#pragma once
// Starts the loopback HTTP(S) peer (tools/LocalServers/http_peer.py) for a test suite. With TLS, a CA
// and a certificate for 127.0.0.1 signed by it are made with openssl in the process folder
// first; the CA file is what a client adds as its trust anchor. The peer logs every request
// as a JSON line into the process folder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/TestSupport/HttpPeerProcess.h"
#include "tests/TestSupport/PeerLog.h"
#include "tests/TestSupport/ProcessTempDir.h"

class HttpPeer {
 public:
  /// Starts the peer; `files` is the folder its /file/ paths serve. Answers false when it did
  /// not come up.
  bool Start(bool tls, const std::string& files = std::string()) {
    const std::string folder = ProcessTempDir();
    m_LogPath = folder + "http_peer_log.jsonl";
    std::string cert, key;
    if (tls) {
      if (!MakeCertificates(folder)) return false;
      cert = folder + "server.pem";
      key = folder + "server.key";
    }
    std::vector<std::string> arguments = {"--log", m_LogPath, "--files", files.empty() ? folder : files};
    if (tls) arguments.insert(arguments.end(), {"--cert", cert, "--key", key});
    const std::string line = m_Process.Start(VELTO_TEST_HTTP_PEER, arguments);
    m_Port = std::atoi(line.c_str());
    const size_t space = line.find(' ');
    m_SecurePort = space == std::string::npos ? 0 : std::atoi(line.c_str() + space + 1);
    return m_Port > 0 && (!tls || m_SecurePort > 0);
  }

  void Stop() { m_Process.Stop(); }

  int Port() const { return m_Port; }
  int SecurePort() const { return m_SecurePort; }
  std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(m_Port) + path; }
  std::string SecureUrl(const std::string& path) const {
    return "https://127.0.0.1:" + std::to_string(m_SecurePort) + path;
  }
  const std::string& CAFile() const { return m_CAFile; }
  /// Every request logged so far, one JSON line each (a line still being written left out).
  std::string Log() const { return ReadPeerLog(m_LogPath); }

 private:
  bool MakeCertificates(const std::string& folder) {
    m_CAFile = folder + "ca.pem";
    const std::string extensions = folder + "server.ext";
    std::ofstream(extensions) << "subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\n";
    const std::string quiet = " > /dev/null 2>&1";
    const std::string ec = " -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";
    const std::string commands[] = {
        "openssl req -x509" + ec + " -keyout " + folder + "ca.key -out " + m_CAFile +
            " -days 2 -subj /CN=VeltoTestCA -addext basicConstraints=critical,CA:TRUE" +
            " -addext keyUsage=critical,keyCertSign,cRLSign" + quiet,
        "openssl req" + ec + " -keyout " + folder + "server.key -out " + folder + "server.csr -subj /CN=127.0.0.1" +
            quiet,
        "openssl x509 -req -in " + folder + "server.csr -CA " + m_CAFile + " -CAkey " + folder +
            "ca.key -CAcreateserial -out " + folder + "server.pem -days 2 -extfile " + extensions + quiet,
    };
    for (const std::string& command : commands)
      if (std::system(command.c_str()) != 0) return false;
    return true;
  }

  HttpPeerProcess m_Process;
  int m_Port = 0;
  int m_SecurePort = 0;
  std::string m_LogPath;
  std::string m_CAFile;
};
