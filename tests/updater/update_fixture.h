#pragma once

// The world of loader's tests: a program folder of the test's own with a copy of the real
// loader and a stand-in korvane, korvane's settings pointing at an HTTPS update server that the
// test runs on 127.0.0.1 with certificates it makes, and the messages loader writes when it has
// no display (the form in which tests answer its questions).

#include <sys/types.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "test_support.h"

namespace korvane::test {

// A certificate authority and a server certificate for 127.0.0.1 signed by it, made with the
// openssl tool; "rogue" is a second server certificate that no one trusts.
struct TestCertificates {
    std::string caFile;
    std::string serverCert, serverKey;
    std::string rogueCert, rogueKey;
    static const TestCertificates& Get();  // made once per test program
};

// update_server.py on 127.0.0.1; stopped when the object goes.
class UpdateServer {
  public:
    UpdateServer(const std::string& root, const std::string& cert, const std::string& key,
                 const std::string& log);
    ~UpdateServer();
    UpdateServer(const UpdateServer&) = delete;
    UpdateServer& operator=(const UpdateServer&) = delete;
    int port() const { return port_; }

  private:
    pid_t pid_ = -1;
    int port_ = 0;
};

struct LoaderMessage {
    std::string kind;  // "error", "warning", "information" or "question"
    std::string text;
};

struct LoaderRun {
    int exitCode = -1;
    std::vector<LoaderMessage> messages;
    std::vector<std::string> requests;  // what the server was asked for, in order
    std::string err;
};

class UpdateFixture : public ::testing::Test {
  protected:
    UpdateFixture();

    std::string prog(const std::string& name) const { return dir_.file("prog/" + name); }
    std::string root(const std::string& name) const { return dir_.file("root/" + name); }
    std::string base() const;

    // Puts a file on the server and returns its entry line "file|name|size|md5".
    std::string Serve(const std::string& name, const std::string& bytes);
    // The update list from its entry lines, markers added, lines ended as given.
    static std::string ListOf(const std::vector<std::string>& entries,
                              const std::string& lineEnd = "\r\n");
    void ServeList(const std::string& text);
    // The settings store's [config] keys, "updatebase" pointing at the server unless given.
    void Settings(const std::vector<std::pair<std::string, std::string>>& values);
    // Starts the server with the trusted certificate (or the rogue one).
    void StartServer(bool rogue = false);

    // Runs loader -unloop (or the given arguments) with the answers on its standard input.
    LoaderRun RunLoader(const std::string& answers = {},
                        const std::vector<std::string>& args = {"-unloop"},
                        const std::vector<std::string>& prefix = {});

    TempDir dir_;
    std::unique_ptr<UpdateServer> server_;
    std::vector<std::pair<std::string, std::string>> settings_;
};

std::string Md5Hex(const std::string& bytes);

}  // namespace korvane::test
