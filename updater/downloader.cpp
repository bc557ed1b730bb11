/*
 * Fetches one address at a time over HTTPS and hands the body, piece by piece, to a sink that
 * stores it in memory or in a file. The private get() does the transfer for both public methods:
 * it starts the request, waits in a local event loop while the signal handlers run, and then turns
 * what they noted into one FetchResult. A sink that returns false ends the transfer, which is how
 * the size limits work. Because the wait needs Qt's event handling, an application object must
 * exist before a fetch.
 */
#include "updater/downloader.h"

#include <unistd.h>

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslError>
#include <QUrl>

#include <cerrno>
#include <cstdlib>

#include "updater/file_swap.h"

namespace korvane {

namespace {

// A transfer that sends nothing for this long is given up.
constexpr int kStallTimeoutMs = 60000;

// Returns false on an error or when nothing could be written; part of the data may be in the file
// by then, so the caller has to discard it.
bool WriteAll(int fd, const char* data, long long size) {
    while (size > 0) {
        const ssize_t written = ::write(fd, data, static_cast<size_t>(size));
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return false;
        }
        data += written;
        size -= written;
    }
    return true;
}

}  // namespace

Downloader::Downloader(bool trustTestAuthority)
    : manager_(std::make_unique<QNetworkAccessManager>()) {
    // Under this policy Qt holds each redirect until redirectAllowed is emitted, which the
    // redirected handler in get() does only for an HTTPS target.
    manager_->setRedirectPolicy(QNetworkRequest::UserVerifiedRedirectPolicy);
    manager_->setTransferTimeout(kStallTimeoutMs);
    // The tests' own authority, for the server they run on the loopback address. The server's
    // certificate is checked all the same, against that authority (Qt then no longer loads the
    // system's authorities on demand, which the tests do not need).
    const char* testCa = std::getenv(kTestCaVariable);
    // The default configuration is shared by the whole process, so the added authority also counts
    // for later connections made elsewhere with Qt's defaults. That is why both the caller's
    // consent and a non-empty variable are needed.
    if (trustTestAuthority && testCa && *testCa) {
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.addCaCertificates(QString::fromLocal8Bit(testCa));
        QSslConfiguration::setDefaultConfiguration(tls);
    }
}

Downloader::~Downloader() = default;

// The handlers below capture this function's locals by reference; they stay valid because the
// function waits in the loop until the transfer has finished. Failures are reported in the result.
FetchResult Downloader::get(const std::string& address,
                            const std::function<bool(const char*, long long)>& sink) {
    FetchResult result;
    const QUrl url(QString::fromStdString(address), QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != "https" || url.host().isEmpty()) {
        result.refused = true;
        result.why = address + " is not an HTTPS address";
        return result;
    }
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         QNetworkRequest::AlwaysNetwork);
    QNetworkReply* reply = manager_->get(request);
    QEventLoop loop;
    bool sinkFailed = false;
    bool stopped = false;  // this side ended the transfer; Qt then reports it as cancelled
    int refusedStatus = 0;
    QObject::connect(reply, &QNetworkReply::redirected, reply, [&](const QUrl& target) {
        if (target.scheme() != "https") {
            result.refused = true;
            result.why = "the server sent it on to " + target.toString().toStdString() +
                         ", which is not an HTTPS address";
            // Set before abort(), because abort() emits signals of its own and the readyRead
            // handler must already see that the transfer is over.
            stopped = true;
            reply->abort();
            return;
        }
        emit reply->redirectAllowed();
    });
    QObject::connect(reply, &QNetworkReply::sslErrors, reply, [&](const QList<QSslError>& errors) {
        // Never ignored: the transfer fails with the reason kept for the message.
        result.refused = true;
        result.why = "the server's certificate is not trusted";
        if (!errors.isEmpty()) {
            result.why += " (" + errors.first().errorString().toStdString() + ")";
        }
    });
    // The status decides before any byte of the body is taken: an error page is not the file.
    const auto statusRefuses = [&] {
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // 0 means that no status has arrived, as when the connection failed, and a 3xx belongs to
        // the redirect handling. Other codes are refused, even 206, since part of a file is not
        // the file.
        if (status == 0 || status == 200 || (status >= 300 && status < 400)) {
            return false;
        }
        refusedStatus = status;
        return true;
    };
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [&] {
        if (stopped || !reply->isOpen()) {
            return;
        }
        if (statusRefuses()) {
            stopped = true;
            reply->abort();
            return;
        }
        const QByteArray piece = reply->readAll();
        if (!sinkFailed && !sink(piece.constData(), piece.size())) {
            sinkFailed = true;
            stopped = true;
            reply->abort();
        }
    });
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // A reply that has already finished will not emit finished again, and the loop would then
    // never quit. User input is held back so that a click cannot start something else during the
    // wait.
    if (!reply->isFinished()) {
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    // Takes what was still buffered at the end. The call to statusRefuses also matters for its
    // side effect: an error answer with an empty body may never emit readyRead, and refusedStatus
    // is then set only here.
    if (!stopped && refusedStatus == 0 && !statusRefuses() && reply->isOpen()) {
        const QByteArray rest = reply->readAll();
        if (!sinkFailed && !rest.isEmpty() && !sink(rest.constData(), rest.size())) {
            sinkFailed = true;
        }
    }
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // The order of the cases matters. An abort from this side leaves the reply with a cancelled
    // error, so the reasons noted by the handlers come before reply->error(); otherwise a 404
    // would be reported as a cancelled operation.
    if (result.refused) {
        // why already says it
    } else if (sinkFailed) {
        result.why = "it could not be stored";
    } else if (refusedStatus == 404 || refusedStatus == 410) {
        result.why =
            "not found on the update server (it answered " + std::to_string(refusedStatus) + ")";
    } else if (refusedStatus != 0) {
        result.why = "the server answered " + std::to_string(refusedStatus);
    } else if (reply->error() == QNetworkReply::OperationCanceledError && !stopped) {
        // Only the transfer timeout cancels a transfer this side did not stop.
        result.why = "the server stopped sending (nothing arrived for " +
                     std::to_string(kStallTimeoutMs / 1000) + " seconds)";
    } else if (reply->error() != QNetworkReply::NoError) {
        result.why = reply->errorString().toStdString();
    } else if (status != 200) {
        result.why = "the server answered " + std::to_string(status);
    } else {
        result.ok = true;
    }
    reply->deleteLater();
    return result;
}

std::string Downloader::downloadtocache(const std::string& address, FetchResult& result) {
    std::string text;
    result = get(address, [&](const char* data, long long size) {
        // Checked before appending, so the text never grows past the limit: exactly 4194304 bytes
        // pass, and a piece that would bring one more stops the transfer.
        if (static_cast<long long>(text.size()) + size > kMaxTextBytes) {
            return false;
        }
        text.append(data, static_cast<size_t>(size));
        return true;
    });
    return result.ok ? text : std::string();
}

// Leaves the data in "path.new" and does not touch "path" itself; SwapIntoPlace is the step that
// installs it.
bool Downloader::downloadtofile(const std::string& address, const std::string& path,
                                long long maxBytes, FetchResult& result) {
    const int fd = CreateNewFile(path);
    if (fd < 0) {
        result = {false, false, "it could not be created"};
        return false;
    }
    long long received = 0;
    bool tooLong = false;
    result = get(address, [&](const char* data, long long size) {
        // Counted before writing: with maxBytes 1000, pieces of 600 and 500 bytes give 1100, and
        // the second is not written. The limit is an upper bound only; a shorter body passes here.
        received += size;
        tooLong = received > maxBytes;
        return !tooLong && WriteAll(fd, data, size);
    });
    // get() sees only a sink that returned false and says "could not be stored"; this replaces
    // that with the real reason.
    if (tooLong) {
        result = {false, false,
                  "more than " + std::to_string(maxBytes) +
                      " bytes arrived where the update list names " + std::to_string(maxBytes)};
    }
    // SyncAndClose stands first in the condition so that the descriptor is closed after a failed
    // transfer too, while an earlier failure keeps its own reason.
    if (!SyncAndClose(fd) && result.ok) {
        result = {false, false, "it could not be stored"};
    }
    if (!result.ok) {
        ::unlink((path + ".new").c_str());
    }
    return result.ok;
}

}  // namespace korvane
