"""A test CA and a 127.0.0.1 server certificate it signs, made with openssl: what the loopback
peers and the local servers present, and what a device profile or a test client trusts.

    certificates.py FOLDER    makes FOLDER/ca.pem, FOLDER/server.pem and FOLDER/server.key
"""
import os
import subprocess
import sys


def make_certificates(folder, days=2):
    """Writes ca.pem, ca.key, server.pem and server.key into the folder; returns the CA's, the
    server certificate's and the server key's paths."""
    ec = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"]
    with open(os.path.join(folder, "server.ext"), "w") as f:
        f.write("subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\n")
    j = lambda name: os.path.join(folder, name)  # noqa: E731
    for command in (["openssl", "req", "-x509", *ec, "-keyout", j("ca.key"), "-out", j("ca.pem"), "-days", str(days),
                     "-subj", "/CN=VeltoTestCA", "-addext", "basicConstraints=critical,CA:TRUE",
                     "-addext", "keyUsage=critical,keyCertSign,cRLSign"],
                    ["openssl", "req", *ec, "-keyout", j("server.key"), "-out", j("server.csr"), "-subj", "/CN=127.0.0.1"],
                    ["openssl", "x509", "-req", "-in", j("server.csr"), "-CA", j("ca.pem"), "-CAkey", j("ca.key"),
                     "-CAcreateserial", "-out", j("server.pem"), "-days", str(days), "-extfile", j("server.ext")]):
        subprocess.run(command, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return j("ca.pem"), j("server.pem"), j("server.key")


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__.strip())
    os.makedirs(sys.argv[1], exist_ok=True)
    make_certificates(sys.argv[1], days=3650)
