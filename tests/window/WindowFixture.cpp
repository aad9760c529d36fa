/*
 * Gives each window test its own surroundings and works the window with mouse clicks.
 * IsolatedEnvironment redirects the environment variables and the program folder when it is made
 * and puts them back when it goes. WindowTest::SetUp then writes a settings file naming the
 * temporary log folder, which has to happen before openWindow makes the form. After that a test
 * writes logs and selects them through clickFile and clickPlayer, which both end in ClickRow.
 */
#include "WindowFixture.h"

#include "platform/Paths.h"
#include "platform/ProgramFolder.h"
#include "settings/modApp.h"
#include "window/FileListBox.h"
#include "window/FileNames.h"
#include "window/ListBox.h"

#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QTest>
#ifdef _WIN32
#include <windows.h>
#endif

namespace windowtest {

namespace {

// An empty optional means the variable was not set, which is different from set to nothing.
// Restore needs the difference to choose between setting and unsetting.
std::optional<QByteArray> Swap(const char* name, const QByteArray& value) {
    std::optional<QByteArray> old;
    if (qEnvironmentVariableIsSet(name)) {
        old = qgetenv(name);
    }
    qputenv(name, value);
    return old;
}

void Restore(const char* name, const std::optional<QByteArray>& old) {
    if (old) {
        qputenv(name, *old);
    } else {
        qunsetenv(name);
    }
}

void ClickRow(QListWidget* list, int row) {
    QListWidgetItem* item = list->item(row);
    // A failed ASSERT leaves only this function. The test that called it goes on with its next
    // statement.
    ASSERT_NE(item, nullptr) << "no row " << row;
    // visualItemRect is in viewport coordinates, so an item scrolled out of view would have its
    // centre outside the area that takes the click.
    list->scrollToItem(item);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(item).center());
}

} // namespace

IsolatedEnvironment::IsolatedEnvironment() {
    const QByteArray home = window::EncodeFileName(home_.path());
    oldHome_ = Swap("HOME", home);
    oldConfig_ = Swap("XDG_CONFIG_HOME", window::EncodeFileName(configFolder()));
    oldWine_ = Swap("WINEPREFIX", home + "/wine");
#ifdef _WIN32
    // The program reads the UTF-16 environment.
    std::wstring old(32768, L'\0');
    // The result is the length without the terminator when the value fits, the size needed when it
    // does not, and 0 when there is no value. With 0 oldAppData_ stays empty and the destructor
    // removes the variable.
    const DWORD length = ::GetEnvironmentVariableW(L"APPDATA", old.data(), 32768);
    if (length > 0 && length < 32768) {
        old.resize(length);
        oldAppData_ = old;
    }
    ::SetEnvironmentVariableW(
        L"APPDATA", platform::FsPath(window::EncodeFileName(configFolder()).toStdString()).c_str());
#endif
    platform::SetProgramFolderOverride(window::EncodeFileName(program_.path()).toStdString());
    // This state lives outside the object, so it is reset at both ends of its lifetime to keep one
    // test from meeting another's folder.
    settings::ResetLogFolderState();
}

IsolatedEnvironment::~IsolatedEnvironment() {
    settings::ResetLogFolderState();
    platform::SetProgramFolderOverride(std::nullopt);
    Restore("HOME", oldHome_);
    Restore("XDG_CONFIG_HOME", oldConfig_);
    Restore("WINEPREFIX", oldWine_);
#ifdef _WIN32
    ::SetEnvironmentVariableW(L"APPDATA", oldAppData_ ? oldAppData_->c_str() : nullptr);
#endif
}

QString IsolatedEnvironment::configFolder() const {
    return home_.filePath(QStringLiteral("Þórir Zoë Łódź 日本/config"));
}

QString IsolatedEnvironment::settingsFile() const {
    return program_.filePath(QStringLiteral("LogPath.INI"));
}

void IsolatedEnvironment::writeSettings(const QString& folder) const {
    WriteFile(settingsFile(),
              "[Logfile Path]\r\nDir=" + window::EncodeFileName(folder).toStdString() + "\r\n");
}

std::optional<QString> IsolatedEnvironment::savedFolder() const {
    // Without a file beside the program, the settings go to the user's
    // configuration folder.
    QFile file(QFile::exists(settingsFile())
                   ? settingsFile()
                   : configFolder() + QStringLiteral("/battlelog/LogPath.INI"));
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    bool inSection = false;
    while (!file.atEnd()) {
        // trimmed also takes off the carriage return that writeSettings puts at the end of each
        // line, without which the section name would not match.
        const QByteArray line = file.readLine().trimmed();
        if (line.startsWith('[')) {
            // Each heading turns the flag on or off, so a "Dir=" under some other section is
            // passed over.
            inSection = line == "[Logfile Path]";
        } else if (inSection && line.startsWith("Dir=")) {
            return window::DecodeFileName(line.mid(4));
        }
    }
    return std::nullopt;
}

void WriteFile(const QString& path, const std::string& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(bytes.data(), static_cast<qint64>(bytes.size()));
}

void WindowTest::SetUp() {
    ASSERT_TRUE(logs_.isValid());
    env_.writeSettings(logs_.path());
}

void WindowTest::TearDown() {
    // The form goes here, while env_ and logs_ still exist, so its destructor still runs with the
    // redirected folders.
    form_.reset();
}

QString WindowTest::writeLog(const QString& name, const TestBattle& battle) const {
    return writeLog(name, LogText(battle));
}

QString WindowTest::writeLog(const QString& name, const std::string& bytes) const {
    const QString path = logs_.filePath(name);
    WriteFile(path, bytes);
    return path;
}

void WindowTest::openWindow() {
    form_ = std::make_unique<window::frmMain>();
    form_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form_.get()));
}

void WindowTest::clickFile(const QString& name) {
    // The log may have been written after the window opened, and the list would not show it
    // without this.
    form_->FileList->refresh();
    for (int i = 0; i < form_->FileList->listCount(); ++i) {
        if (form_->FileList->listText(i) == name) {
            ClickRow(form_->FileList, i);
            return;
        }
    }
    FAIL() << name.toStdString() << " is not listed";
}

void WindowTest::clickPlayer(int row) {
    ClickRow(form_->PlayerList, row);
}

} // namespace windowtest
