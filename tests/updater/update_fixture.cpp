/*
 * Builds a folder tree, short-lived certificates, an HTTPS server process and a settings file,
 * then runs a copy of loader against them and turns its output into messages and requests. A test
 * publishes files with Serve, joins the returned entry lines with ListOf and stores them with
 * ServeList. StartServer points "updatebase" at the port the server reports, and RunLoader hands
 * loader the folders and the CA file through environment variables.
 */
#include "update_fixture.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCryptographicHash>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>
#include <stdexcept>

#include "common/spawn.h"

namespace korvane::test {

namespace {

namespace fs = std::filesystem;

void Openssl(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {"/usr/bin/openssl"};
    argv.insert(argv.end(), args.begin(), args.end());
    const RunResult r = test::Run(argv);
    // Throwing stops the test at the openssl step that failed, instead of later at a missing key
    // or certificate.
    if (r.exitCode != 0) {
        throw std::runtime_error("openssl failed: " + r.err);
    }
}

// Makes a key and a signing request, then has the given CA sign it, so MakeCa must have written
// caPem and caKey before. The address is added as an IP subjectAltName at signing, because TLS
// clients match a numeric host against that entry.
void MakeServerCert(const std::string& dir, const std::string& name, const std::string& caPem,
                    const std::string& caKey) {
    const std::string stem = dir + "/" + name;
    Openssl({"req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
             "-keyout", stem + ".key", "-out", stem + ".csr", "-subj", "/CN=127.0.0.1"});
    WriteFile(stem + ".ext", "subjectAltName=IP:127.0.0.1\n");
    Openssl({"x509", "-req", "-in", stem + ".csr", "-CA", caPem, "-CAkey", caKey, "-CAcreateserial",
             "-out", stem + ".pem", "-days", "2", "-extfile", stem + ".ext"});
}

void MakeCa(const std::string& dir, const std::string& name) {
    Openssl({"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
             "-keyout", dir + "/" + name + ".key", "-out", dir + "/" + name + ".pem", "-days", "2",
             "-subj", "/CN=" + name});
}

// A line that starts with "[kind] " opens a message and any other line continues the one before
// it, so "[error] a" followed by "b" is one error with the text "a\nb". Lines ahead of the first
// message are dropped.
std::vector<LoaderMessage> ParseMessages(const std::string& err) {
    std::vector<LoaderMessage> messages;
    std::istringstream lines(err);
    std::string line;
    while (std::getline(lines, line)) {
        bool started = false;
        for (const char* kind : {"error", "warning", "information", "question"}) {
            const std::string head = "[" + std::string(kind) + "] ";
            if (line.rfind(head, 0) == 0) {
                messages.push_back({kind, line.substr(head.size())});
                started = true;
                break;
            }
        }
        if (!started && !messages.empty()) {
            messages.back().text += "\n" + line;
        }
    }
    // A question ends with the prompt line of the terminal form.
    for (LoaderMessage& message : messages) {
        // Cut only at the very end of a question, so "Go on?\n(y/n) " becomes "Go on?" and the
        // same words elsewhere in a text stay.
        const std::string prompt = "\n(y/n) ";
        if (message.kind == "question" && message.text.size() >= prompt.size() &&
            message.text.compare(message.text.size() - prompt.size(), prompt.size(), prompt) == 0) {
            message.text.resize(message.text.size() - prompt.size());
        }
    }
    return messages;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        lines.push_back(line);
    }
    return lines;
}

}  // namespace

// Gives 32 lower-case hex digits. The length is passed explicitly, so zero bytes in the data are
// hashed too.
std::string Md5Hex(const std::string& bytes) {
    return QCryptographicHash::hash(QByteArray(bytes.data(), qsizetype(bytes.size())),
                                    QCryptographicHash::Md5)
        .toHex()
        .toStdString();
}

const TestCertificates& TestCertificates::Get() {
    // Static like the certificates, since the paths they hold point into this folder and must stay
    // valid for the whole test program.
    static TempDir dir;
    static const TestCertificates certificates = [] {
        MakeCa(dir.path(), "ca");
        MakeServerCert(dir.path(), "server", dir.file("ca.pem"), dir.file("ca.key"));
        MakeCa(dir.path(), "rogueca");
        MakeServerCert(dir.path(), "rogue", dir.file("rogueca.pem"), dir.file("rogueca.key"));
        return TestCertificates{dir.file("ca.pem"), dir.file("server.pem"), dir.file("server.key"),
                                dir.file("rogue.pem"), dir.file("rogue.key")};
    }();
    return certificates;
}

UpdateServer::UpdateServer(const std::string& root, const std::string& cert, const std::string& key,
                           const std::string& log) {
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe failed");
    }
    pid_ = SpawnProcess({"/usr/bin/python3", UPDATE_SERVER_SCRIPT, "--root", root, "--cert", cert,
                         "--key", key, "--log", log},
                        {-1, out[1], -1});
    ::close(out[1]);
    // The server prints its port as the first line. The write end was closed here first, so a
    // server that dies without printing ends this loop with end-of-file instead of leaving it
    // blocked.
    std::string line;
    char c = 0;
    while (::read(out[0], &c, 1) == 1 && c != '\n') {
        line += c;
    }
    ::close(out[0]);
    // An empty or non-numeric line gives 0, which counts as a failed start.
    port_ = std::atoi(line.c_str());
    if (pid_ < 0 || port_ <= 0) {
        throw std::runtime_error("the update server did not start");
    }
}

UpdateServer::~UpdateServer() {
    // Waiting after SIGTERM reaps the process, so it has ended when this returns. The fixture
    // declares server_ after dir_, so the server stops before the folder object is destroyed.
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }
}

UpdateFixture::UpdateFixture() {
    // No display: loader writes its messages to the terminal, where the tests read them.
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    ::unsetenv("QT_QPA_PLATFORM");
    fs::create_directories(dir_.file("prog"));
    fs::create_directories(dir_.file("root"));
    fs::create_directories(dir_.file("config/korvane"));
    fs::create_directories(dir_.file("runtime"));
    fs::copy_file(BinDir() + "/loader", prog("loader"));
    fs::copy_file(TestBinDir() + "/fake_tool", prog("korvane"));
    // A port that nobody listens on until a test starts its server.
    settings_ = {{"updatebase", "https://127.0.0.1:9/korvane/update/"}};
    // Without new values this still writes the file, so loader finds a configuration even if a
    // test sets nothing.
    Settings({});
}

std::string UpdateFixture::base() const {
    return "https://127.0.0.1:" + std::to_string(server_ ? server_->port() : 9) +
           "/korvane/update/";
}

// The file may lie in a subfolder, which is created as needed. Serve("a.bin", "new") returns
// "file|a.bin|3|" and the MD5 of the three bytes; a test can alter that line to describe a file
// that does not match.
std::string UpdateFixture::Serve(const std::string& name, const std::string& bytes) {
    fs::create_directories(fs::path(root(name)).parent_path());
    WriteFile(root(name), bytes);
    return "file|" + name + "|" + std::to_string(bytes.size()) + "|" + Md5Hex(bytes);
}

std::string UpdateFixture::ListOf(const std::vector<std::string>& entries,
                                  const std::string& lineEnd) {
    std::string text = "!begin korvane update file" + lineEnd;
    for (const std::string& entry : entries) {
        text += entry + lineEnd;
    }
    return text + "!end korvane update file" + lineEnd;
}

void UpdateFixture::ServeList(const std::string& text) {
    WriteFile(root("files.lst"), text);
}

// Merges into the values set before and rewrites the whole file, so "homepage" survives a later
// change of "updatebase". Values are written as they are, without escaping.
void UpdateFixture::Settings(const std::vector<std::pair<std::string, std::string>>& values) {
    for (const auto& [key, value] : values) {
        bool replaced = false;
        for (auto& setting : settings_) {
            if (setting.first == key) {
                setting.second = value;
                replaced = true;
            }
        }
        if (!replaced) {
            settings_.emplace_back(key, value);
        }
    }
    std::string ini = "[config]\n";
    for (const auto& [key, value] : settings_) {
        ini += key + "=" + value + "\n";
    }
    WriteFile(dir_.file("config/korvane/korvane.conf"), ini);
}

void UpdateFixture::StartServer(bool rogue) {
    const TestCertificates& certificates = TestCertificates::Get();
    server_ = std::make_unique<UpdateServer>(
        dir_.file("root"), rogue ? certificates.rogueCert : certificates.serverCert,
        rogue ? certificates.rogueKey : certificates.serverKey, dir_.file("requests.log"));
    // Must follow the assignment to server_, from which base() takes the port. It replaces any
    // earlier "updatebase", so a test that wants its own sets it after StartServer.
    Settings({{"updatebase", base()}});
}

LoaderRun UpdateFixture::RunLoader(const std::string& answers, const std::vector<std::string>& args,
                                   const std::vector<std::string>& prefix) {
    ::unlink(dir_.file("requests.log").c_str());
    ::setenv("XDG_CONFIG_HOME", dir_.file("config").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", dir_.file("runtime").c_str(), 1);
    ::setenv("FAKE_TOOL_LOG", dir_.file("korvane.log").c_str(), 1);
    ::setenv("KORVANE_TEST_UPDATE_CA", TestCertificates::Get().caFile.c_str(), 1);
    // The prefix comes before loader's path, so a test can start loader through a wrapper command.
    std::vector<std::string> argv = prefix;
    argv.push_back(prog("loader"));
    argv.insert(argv.end(), args.begin(), args.end());
    const RunResult result = test::Run(argv, answers);
    // The variables were set in the test process for the child to inherit; removing them keeps
    // them out of programs started later.
    for (const char* name :
         {"XDG_CONFIG_HOME", "XDG_RUNTIME_DIR", "FAKE_TOOL_LOG", "KORVANE_TEST_UPDATE_CA"}) {
        ::unsetenv(name);
    }
    LoaderRun run;
    run.exitCode = result.exitCode;
    run.err = result.err;
    run.messages = ParseMessages(result.err);
    run.requests = Lines(ReadFile(dir_.file("requests.log")));
    return run;
}

}  // namespace korvane::test
