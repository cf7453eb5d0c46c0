/*
 * Creates a short-lived self-signed certificate and its key in a given folder by running the
 * openssl command in a child process and waiting for it.
 */
#include "TestCert.h"

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <vector>

namespace pingtide::test {

bool MakeTestCertificate(const std::string& dir) {
    std::vector<std::string> argv = {"openssl",  "req",
                                     "-x509",    "-newkey",
                                     "rsa:2048", "-nodes",
                                     "-days",    "2",
                                     "-subj",    "/CN=127.0.0.1",
                                     "-addext",  "subjectAltName=IP:127.0.0.1,DNS:localhost",
                                     "-keyout",  dir + "/key.pem",
                                     "-out",     dir + "/cert.pem"};
    pid_t pid = fork();
    if (pid < 0) return false;
    if (pid == 0) {
        std::vector<char*> cargv;
        for (auto& a : argv) cargv.push_back(a.data());
        cargv.push_back(nullptr);
        // Hides openssl's progress output.
        if (!freopen("/dev/null", "w", stderr)) _exit(126);
        execvp("openssl", cargv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 && std::filesystem::exists(dir + "/cert.pem");
}

}  // namespace pingtide::test
