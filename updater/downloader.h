#pragma once

// Fetching from the update server over HTTPS only, with the server's certificate checked against
// the system's trusted authorities. Each call waits for its transfer.

#include <functional>
#include <memory>
#include <string>

class QNetworkAccessManager;

namespace korvane {

struct FetchResult {
    bool ok = false;
    // Set when the transfer was refused for safety (a certificate that is not trusted, a
    // redirect away from HTTPS): the user is told, where a plain failure may pass silently.
    bool refused = false;
    std::string why;  // what went wrong, in words for the user
};

class Downloader {
  public:
    // trustTestAuthority: honour kTestCaVariable (only for an update server on this machine).
    explicit Downloader(bool trustTestAuthority);
    ~Downloader();
    Downloader(const Downloader&) = delete;
    Downloader& operator=(const Downloader&) = delete;

    // The fetched text (at most kMaxTextBytes), or "" when the fetch failed.
    std::string downloadtocache(const std::string& address, FetchResult& result);
    // Fetches into "path.new" (created afresh, flushed to the disk); false when that failed, and
    // then the partial file is removed. A transfer is stopped once it brings more than maxBytes,
    // the length the update list names: a server cannot fill the disk.
    bool downloadtofile(const std::string& address, const std::string& path, long long maxBytes,
                        FetchResult& result);

    static constexpr long long kMaxTextBytes = 4 * 1024 * 1024;
    // Names a PEM file of certificate authorities to trust: only the tests set it, for their own
    // server on the loopback address; for any other update address it is ignored. Unset, the
    // system's trusted authorities decide.
    static constexpr const char* kTestCaVariable = "KORVANE_TEST_UPDATE_CA";

  private:
    // Runs one GET; every received piece goes to the sink, which returns false to stop.
    FetchResult get(const std::string& address,
                    const std::function<bool(const char*, long long)>& sink);

    std::unique_ptr<QNetworkAccessManager> manager_;
};

}  // namespace korvane
