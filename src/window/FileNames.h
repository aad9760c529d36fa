// File names as the bytes the platform layer takes: the system's 8-bit names
// on Linux (any bytes), UTF-8 on Windows, whose names are UTF-16 and whose
// 8-bit code page cannot hold them all. On Windows a name from Qt, which
// writes "/", gets the system's "\", so that every path shown or saved has
// one form.
#pragma once

#include "platform/Paths.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

namespace window {

// The bytes of `name` for the platform layer.
inline QByteArray EncodeFileName(const QString& name) {
#ifdef _WIN32
    return QDir::toNativeSeparators(name).toUtf8();
#else
    return QFile::encodeName(name);
#endif
}

// The name that the bytes `name` stand for.
inline QString DecodeFileName(const QByteArray& name) {
#ifdef _WIN32
    return QString::fromUtf8(name);
#else
    return QFile::decodeName(name);
#endif
}

// `folder` (bytes) and `name`, one system separator between them.
inline QByteArray JoinFileName(const QByteArray& folder, const QByteArray& name) {
    return QByteArray::fromStdString(platform::JoinPath(folder.toStdString(), name.toStdString()));
}

// `folder` (bytes) ending in the system's separator, as the start of the paths
// inside it; the empty folder stays empty.
inline QByteArray FolderPrefix(const QByteArray& folder) {
    return JoinFileName(folder, QByteArray());
}

} // namespace window
