#include "app/Resources.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace tolvane {

QString resourceDir() {
    const QString overridden = qEnvironmentVariable("TOLVANE_RESOURCES");
    if (!overridden.isEmpty()) return QDir::cleanPath(overridden);
    // Also asked before the application object exists (the stations are read from the start).
    const QString programFolder = QCoreApplication::instance()
                                      ? QCoreApplication::applicationDirPath()
                                      : QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath();
    return QDir::cleanPath(programFolder + "/../share/tolvane");
}

QString resourcePath(const QString& name) {
    const QString path = resourceDir() + "/" + name;
    return QFileInfo::exists(path) ? path : QString();
}

}  // namespace tolvane
