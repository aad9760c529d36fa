// Helpers shared by the folder tree's tests.
#pragma once

#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>
#include <ostream>

// Texts print as text in failure messages.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace window::testing {

// Makes each of `folders` (relative paths, parents included) under `root`.
inline void MakeFolders(const QString& root, const QStringList& folders) {
    for (const QString& folder : folders) {
        ASSERT_TRUE(QDir(root).mkpath(folder)) << folder.toStdString();
    }
}

// Writes `text` into a new file at `path`.
inline void WriteFile(const QString& path, const QByteArray& text = {}) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(text);
}

} // namespace window::testing
