// The window's test bench: a frmMain on the offscreen platform, started from
// temporary program, home and log folders so that nothing real is touched,
// with every message captured instead of shown.
#pragma once

#include "FixtureLog.h"
#include "platform/MessageBox.h"
#include "window/frmMain.h"

#include <QString>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>

namespace windowtest {

// Points HOME, XDG_CONFIG_HOME (on Windows APPDATA) and WINEPREFIX at empty
// temporary folders, and the program's folder at another, for its lifetime.
// The configuration folder is named beyond ASCII, as a user's profile may be.
class IsolatedEnvironment {
public:
    IsolatedEnvironment();
    ~IsolatedEnvironment();
    IsolatedEnvironment(const IsolatedEnvironment&) = delete;
    IsolatedEnvironment& operator=(const IsolatedEnvironment&) = delete;

    QString programFolder() const { return program_.path(); }
    QString settingsFile() const;
    // The user's configuration folder, where the settings go when none are
    // beside the program.
    QString configFolder() const;
    // Writes a settings file naming `folder`.
    void writeSettings(const QString& folder) const;
    // The "Dir" value of the settings file (the one beside the program when
    // it is there, else the one in the configuration folder), if it has one.
    std::optional<QString> savedFolder() const;

private:
    QTemporaryDir program_;
    QTemporaryDir home_;
    std::optional<QByteArray> oldHome_;
    std::optional<QByteArray> oldConfig_;
    std::optional<QByteArray> oldWine_;
#ifdef _WIN32
    std::optional<std::wstring> oldAppData_;
#endif
};

// Writes `bytes` into `path`, replacing what is there.
void WriteFile(const QString& path, const std::string& bytes);

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Writes a log named `name` into the log folder.
    QString writeLog(const QString& name, const TestBattle& battle) const;
    QString writeLog(const QString& name, const std::string& bytes) const;

    // Makes the window (its Form_Load runs), shows it, and waits until it is
    // on the (offscreen) screen.
    void openWindow();

    // Lists the log folder again, then clicks the file `name` with the mouse.
    void clickFile(const QString& name);
    // Clicks item `row` of PlayerList with the mouse.
    void clickPlayer(int row);

    QString logFolder() const { return logs_.path(); }

    IsolatedEnvironment env_;
    QTemporaryDir logs_;
    platform::MessageCapture messages_;
    std::unique_ptr<window::frmMain> form_;
};

} // namespace windowtest
