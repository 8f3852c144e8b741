#pragma once

#include <QString>

namespace tolvane::update {

// Replaces the program's single-file image with a verified one, in two steps so that the
// running image is only ever swapped whole.
class Installer {
public:
    explicit Installer(QString targetPath) : target_(std::move(targetPath)) {}

    // Copies `verifiedFile` beside the target, executable and flushed to disk. Returns the
    // copy's path, or an empty text on failure (nothing is left behind then).
    QString prepare(const QString& verifiedFile, QString* error) const;
    // Renames the prepared copy over the target in one step.
    bool commit(const QString& prepared, QString* error) const;
    // Removes a prepared copy that will not be installed.
    static void discard(const QString& prepared);

    const QString& target() const { return target_; }

private:
    QString target_;
};

}  // namespace tolvane::update
