/*
 * Puts a new program image in place of the old one. prepare builds a complete, flushed copy beside
 * the target under a hidden name, and commit renames it over the target; a copy that is not
 * committed goes to discard.
 */
#include "update/Installer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace tolvane::update {

namespace {

bool syncPath(const QString& path, int flags) {
    const int fd = ::open(QFile::encodeName(path).constData(), flags | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

QString systemError() {
    return QString::fromLocal8Bit(std::strerror(errno));
}

}  // namespace

QString Installer::prepare(const QString& verifiedFile, QString* error) const {
    const QFileInfo target(target_);
    // Same folder means same file system, which rename needs. For a target app.AppImage the copy
    // is .app.AppImage.update.
    const QString prepared = target.dir().filePath(QStringLiteral(".%1.update").arg(target.fileName()));
    // QFile::copy does not overwrite, so a copy left by an earlier run would make it fail.
    QFile::remove(prepared);
    if (!QFile::copy(verifiedFile, prepared)) {
        if (error) *error = QStringLiteral("cannot write %1").arg(prepared);
        return {};
    }
    if (::chmod(QFile::encodeName(prepared).constData(), 0755) != 0 || !syncPath(prepared, O_RDONLY)) {
        if (error) *error = systemError();
        QFile::remove(prepared);
        return {};
    }
    return prepared;
}

bool Installer::commit(const QString& prepared, QString* error) const {
    if (std::rename(QFile::encodeName(prepared).constData(), QFile::encodeName(target_).constData()) != 0) {
        // errno is read before discard, whose file calls may change it.
        if (error) *error = systemError();
        discard(prepared);
        return false;
    }
    // The rename itself lives in the folder's entry.
    syncPath(QFileInfo(target_).absolutePath(), O_RDONLY | O_DIRECTORY);
    // Still a success if the folder could not be flushed: the new image is already in place.
    return true;
}

void Installer::discard(const QString& prepared) {
    if (!prepared.isEmpty()) QFile::remove(prepared);
}

}  // namespace tolvane::update
