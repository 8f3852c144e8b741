#include "app/Resources.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace tolvane {

QString resourceDir() {
    const QString overridden = qEnvironmentVariable("TOLVANE_RESOURCES");
    if (!overridden.isEmpty()) return QDir::cleanPath(overridden);
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + "/../share/tolvane");
}

QString resourcePath(const QString& name) {
    const QString path = resourceDir() + "/" + name;
    return QFileInfo::exists(path) ? path : QString();
}

}  // namespace tolvane
