#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

#include "app/Player.h"

class QSystemTrayIcon;
class QWidget;

namespace tolvane {

class AppModel;
class TrayPanel;

// The program's icon in the desktop's tray, there while `showMenuBarIcon` is on. A click opens
// the panel with the mini player; until a content is set, it opens the main window instead.
class TrayIcon : public QObject {
    Q_OBJECT

public:
    TrayIcon(AppModel& model, std::function<void()> openMain, QObject* parent = nullptr);
    ~TrayIcon() override;

    // Whether the desktop has a tray to show the icon in.
    static bool available();
    // "dot.radiowaves.left.and.right" while playing or connecting, else "radio".
    static QString symbolFor(const Player::State& state);

    QString symbol() const { return symbol_; }
    QSystemTrayIcon& icon() { return *icon_; }
    TrayPanel& panel() { return *panel_; }
    void setContent(QWidget* content);

    // What a click on the icon does.
    void activate();

private:
    void updateIcon();

    AppModel& model_;
    std::function<void()> openMain_;
    std::unique_ptr<QSystemTrayIcon> icon_;
    std::unique_ptr<TrayPanel> panel_;
    QString symbol_;
};

}  // namespace tolvane
