#pragma once

// A desktop that tests answer, and a program folder, settings folder and work folders of the
// test's own for every window under test.

#include <QCoreApplication>
#include <QMouseEvent>
#include <QWidget>

#include <chrono>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>

#include <gtest/gtest.h>

#include "common/settings_store.h"
#include "converter/job/worker.h"
#include "converter/window/desktop_services.h"
#include "converter/window/main_window.h"
#include "tests/support/test_support.h"

namespace korvane::test {

class FakeDesktop : public DesktopServices {
  public:
    struct Message {
        std::string text;
        Style style;
        bool windowShown;  // the main window was visible when the box came
    };

    Answer MsgBox(const std::string& text, Style style) override {
        messages.push_back({text, style, window && window->isVisible()});
        if (!style.yesNo) {
            return Answer::ok;
        }
        if (answers.empty()) {
            ADD_FAILURE() << "unexpected question: " << text;
            return Answer::no;
        }
        const Answer answer = answers.front();
        answers.pop_front();
        return answer;
    }
    std::optional<std::string> BrowseForFolder() override {
        if (folders.empty()) {
            return std::nullopt;
        }
        auto folder = folders.front();
        folders.pop_front();
        return folder;
    }
    std::string BrowseForSourceFile() override {
        if (files.empty()) {
            return {};
        }
        auto file = files.front();
        files.pop_front();
        return file;
    }
    std::vector<std::string> BrowseForSourceFiles() override {
        if (fileLists.empty()) {
            return DesktopServices::BrowseForSourceFiles();
        }
        auto chosen = fileLists.front();
        fileLists.pop_front();
        return chosen;
    }
    bool ShellOpen(const std::string& address) override {
        opened.push_back(address);
        return true;
    }

    QWidget* window = nullptr;
    std::vector<Message> messages;
    std::deque<Answer> answers;
    std::deque<std::optional<std::string>> folders;
    std::deque<std::string> files;
    std::deque<std::vector<std::string>> fileLists;  // for a dialog that takes several files
    std::vector<std::string> opened;
};

// Lets the window work (timers, clicks) until the condition holds or the time is up.
inline bool WaitUntil(const std::function<bool()>& done, int timeoutMs = 5000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// Lets the window work for a while, to see that something does not happen meanwhile.
inline void Settle(int ms) {
    WaitUntil([] { return false; }, ms);
}

// Runs call on the window's thread and waits for it. A stage runs on the worker's thread: it
// looks at the window this way, after the window has shown everything the worker told it.
inline void OnWindow(QObject* window, const std::function<void()>& call) {
    QMetaObject::invokeMethod(window, call, Qt::BlockingQueuedConnection);
}

// A left click in the middle of a widget, as the mouse makes it.
inline void Click(QWidget* widget) {
    const QPointF at = QRectF(widget->rect()).center();
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent event(type, at, widget->mapToGlobal(at), Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(widget, &event);
    }
}

class WindowTest : public ::testing::Test {
  protected:
    WindowTest() {
        namespace fs = std::filesystem;
        ::setenv("XDG_CONFIG_HOME", dir_.file("config").c_str(), 1);
        // The kept queue, the output record and the logs go into the test's own folder.
        ::setenv("XDG_STATE_HOME", dir_.file("state").c_str(), 1);
        for (const char* folder : {"program/tools", "src", "dest", "temp"}) {
            fs::create_directories(dir_.file(folder));
        }
        WriteFile(dir_.file("program/tools/tsmuxer"), "");
        WriteFile(dir_.file("program/loader"), "");
        // The encoder the start-up check looks for: a stand-in that runs.
        WriteFile(dir_.file("program/tools/mencoder"), "#!/bin/sh\n");
        fs::permissions(dir_.file("program/tools/mencoder"), fs::perms::owner_all);
    }

    std::string program() const { return dir_.file("program"); }
    std::string src(const std::string& name = "") const {
        return dir_.file("src") + (name.empty() ? "" : "/" + name);
    }
    std::string dest() const { return dir_.file("dest"); }
    std::string temp() const { return dir_.file("temp"); }

    StartupEnvironment Env() {
        StartupEnvironment env;
        env.programFolder = program();
        env.startprocess = [this](const std::vector<std::string>& argv) {
            started_.push_back(argv);
        };
        return env;
    }

    // A start as the user makes it, with the settings the store holds now.
    std::unique_ptr<MainWindow> Start(bool loads = true) {
        auto window = std::make_unique<MainWindow>(Env(), desktop_);
        desktop_.window = window.get();
        EXPECT_EQ(window->Form_Load(), loads);
        return window;
    }

    // An installed korvane that has run before, with the test's folders chosen.
    std::unique_ptr<MainWindow> StartInstalled() {
        SettingsStore store;
        store.save("installed", "1");
        store.save("lastver", MainWindow::kVersion);
        store.save("tempdir", temp());
        store.save("destdir", dest());
        auto window = Start();
        EXPECT_TRUE(desktop_.messages.empty());
        window->show();
        return window;
    }

    // Queues a source file in File mode, as the Add File page does, without starting the queue.
    std::string QueueFile(MainWindow& window, const std::string& name) {
        WriteFile(src(name), "source");
        return *doaddfile(window.queue(), src(name), window.snapshot(), false);
    }

    std::string FakeTool() const { return TestBinDir() + "/fake_tool"; }

    TempDir dir_;
    FakeDesktop desktop_;
    std::vector<std::vector<std::string>> started_;
};

}  // namespace korvane::test
