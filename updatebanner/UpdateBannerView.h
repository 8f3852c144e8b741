#pragma once

#include <QFrame>
#include <QPointer>
#include <QPushButton>
#include <QWidget>

#include <functional>
#include <map>

#include "updatebanner/UpdateBanner.h"

class QLabel;

namespace updatebanner {

// The title that shows the longest of its three forms that fits its width, on one line.
class BannerTitle : public QWidget {
    Q_OBJECT

public:
    BannerTitle(const QString& available, const QString& current, const QString& shortForm, QWidget* parent);
    // 0, 1 or 2: which form is on show.
    int shownForm() const { return shown_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void choose();
    QWidget* forms_[3];
    int shown_ = 0;
};

// The release-notes popover under the What's New button.
class NotesPopover : public QFrame {
    Q_OBJECT

public:
    NotesPopover(const UpdateBanner::Offer& offer, QWidget* anchor);

signals:
    void installRequested();
    void openNotesRequested();
    void closed();

protected:
    void hideEvent(QHideEvent* event) override;
};

// The update bar: a download symbol, the title, and the offer's buttons, each with a
// Ctrl+Alt+Shift shortcut while the bar's window is active. Shows nothing without an offer.
class UpdateBannerView : public QWidget {
    Q_OBJECT

public:
    explicit UpdateBannerView(UpdateBanner& banner, QWidget* parent = nullptr);

    bool showNotes() const { return showNotes_; }
    void setShowNotes(bool show);
    NotesPopover* popover() const { return popover_; }
    BannerTitle* title() const { return title_; }
    QPushButton* button(UpdateBannerAction action) const;

    // Opens addresses; tests put a recorder here. Only https addresses are ever opened.
    std::function<bool(const QUrl&)> openURL;

    static QString installTitle(const UpdateBanner::Offer& offer);
    static QKeySequence shortcut(UpdateBannerAction action);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void rebuild();
    void whatsNew();
    void open(const QUrl& url);

    UpdateBanner& banner_;
    bool showNotes_ = false;
    QPointer<NotesPopover> popover_;
    BannerTitle* title_ = nullptr;
    QWidget* content_ = nullptr;
    std::map<UpdateBannerAction, QPushButton*> buttons_;
};

}  // namespace updatebanner
