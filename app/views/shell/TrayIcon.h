#pragma once

#include <QIcon>
#include <QMenu>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

#include "app/Player.h"

class QDBusServiceWatcher;
class QSystemTrayIcon;
class QWidget;

namespace tolvane {

class AppModel;
class TrayPanel;

// The program's icon in the desktop's tray, there while `showMenuBarIcon` is on. A click opens
// the panel with the mini player; until a content is set, it opens the main window instead. Its
// menu opens the main window or quits, for trays that only show menus.
class TrayIcon : public QObject {
    Q_OBJECT

public:
    TrayIcon(AppModel& model, std::function<void()> openMain, QObject* parent = nullptr);
    ~TrayIcon() override;

    // Whether the desktop has a tray to show the icon in: a StatusNotifierItem host on the session
    // bus, or on X11 a tray that embeds icons.
    static bool available();
    // "dot.radiowaves.left.and.right" while playing or connecting, else "radio".
    static QString symbolFor(const Player::State& state);
    // The icon theme's name of the tray's picture of a symbol: the program's icon is the one of
    // the radio waves.
    static QString iconNameFor(const QString& symbol);
    // The tray's picture of a symbol: the icon theme's name with our own drawing of each size, a
    // white symbol on the program's colour, which reads on light and dark panels alike.
    static QIcon iconFor(const QString& symbol);

    QString symbol() const { return symbol_; }
    const QIcon& image() const { return image_; }
    // The icon in the tray; none while the desktop has no tray.
    QSystemTrayIcon* icon() { return icon_.get(); }
    TrayPanel& panel() { return *panel_; }
    QMenu& menu() { return menu_; }
    void setContent(QWidget* content);

    // What a click on the icon does.
    void activate();

signals:
    // The icon went into a tray that was not there before.
    void iconCreated();

private slots:
    // Puts the icon into the tray once there is one.
    void createIconInTray();

private:
    void updateIcon();

    AppModel& model_;
    std::function<void()> openMain_;
    std::unique_ptr<TrayPanel> panel_;
    QMenu menu_;
    std::unique_ptr<QSystemTrayIcon> icon_;
    QDBusServiceWatcher* hostWatcher_ = nullptr;
    QString symbol_;
    QIcon image_;
};

}  // namespace tolvane
