#pragma once

#include <QString>

#include <optional>

namespace updatebanner {

// The application's launcher badge. Linux launchers cannot be read back, so label() is what
// was last set here.
class BadgeSurface {
public:
    virtual ~BadgeSurface() = default;
    virtual std::optional<QString> label() const = 0;
    virtual void setLabel(const QString& label) = 0;
    virtual void clear() = 0;
};

// The badge through the launcher-entry signal on the session bus, which docks and panels
// that show counts listen to.
class LauncherEntryBadge : public BadgeSurface {
public:
    // `desktopFileId` without ".desktop"; empty: the application's desktop file name.
    explicit LauncherEntryBadge(QString desktopFileId = {});

    std::optional<QString> label() const override { return label_; }
    void setLabel(const QString& label) override;
    void clear() override;

private:
    void send(qlonglong count, bool visible) const;

    QString desktopFileId_;
    std::optional<QString> label_;
};

}  // namespace updatebanner
