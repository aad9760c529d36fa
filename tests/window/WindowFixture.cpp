#include "WindowFixture.h"

#include "platform/ProgramFolder.h"
#include "settings/modApp.h"
#include "window/FileListBox.h"
#include "window/ListBox.h"

#include <QFile>
#include <QListWidget>
#include <QTest>

namespace windowtest {

namespace {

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
    ASSERT_NE(item, nullptr) << "no row " << row;
    list->scrollToItem(item);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(item).center());
}

} // namespace

IsolatedEnvironment::IsolatedEnvironment() {
    const QByteArray home = QFile::encodeName(home_.path());
    oldHome_ = Swap("HOME", home);
    oldConfig_ = Swap("XDG_CONFIG_HOME", home + "/config");
    oldWine_ = Swap("WINEPREFIX", home + "/wine");
    // The viewer's own settings on Windows.
    oldAppData_ = Swap("APPDATA", home + "/appdata");
    platform::SetProgramFolderOverride(QFile::encodeName(program_.path()).toStdString());
    settings::ResetLogFolderState();
}

IsolatedEnvironment::~IsolatedEnvironment() {
    settings::ResetLogFolderState();
    platform::SetProgramFolderOverride(std::nullopt);
    Restore("HOME", oldHome_);
    Restore("XDG_CONFIG_HOME", oldConfig_);
    Restore("WINEPREFIX", oldWine_);
    Restore("APPDATA", oldAppData_);
}

QString IsolatedEnvironment::settingsFile() const {
    return program_.filePath(QStringLiteral("LogPath.INI"));
}

void IsolatedEnvironment::writeSettings(const QString& folder) const {
    WriteFile(settingsFile(),
              "[Logfile Path]\r\nDir=" + QFile::encodeName(folder).toStdString() + "\r\n");
}

std::optional<QString> IsolatedEnvironment::savedFolder() const {
    // Without a file beside the program, the settings go to the user's
    // configuration folder.
    QFile file(QFile::exists(settingsFile())
                   ? settingsFile()
                   : home_.filePath(QStringLiteral("config/battlelog/LogPath.INI")));
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    bool inSection = false;
    while (!file.atEnd()) {
        const QByteArray line = file.readLine().trimmed();
        if (line.startsWith('[')) {
            inSection = line == "[Logfile Path]";
        } else if (inSection && line.startsWith("Dir=")) {
            return QFile::decodeName(line.mid(4));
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
