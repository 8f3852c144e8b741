/*
 * Shows the model's notice as wrapped text on a faint tint, beside a symbol and a dismiss button.
 * refresh copies the notice and the tinted symbol into the widgets; the constructor and a palette
 * change call it. The bar does not listen to the model, so a changed notice, even one cleared by
 * its own button, appears only after refresh is called.
 */
#include "app/views/sheets/NoticeBar.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QToolButton>

#include "app/AppModel.h"
#include "app/views/toolkit/Style.h"
#include "app/views/toolkit/Symbols.h"
#include "app/views/toolkit/TextStyle.h"
#include "app/views/toolkit/Tint.h"

namespace tolvane {

namespace {
constexpr int symbolSize = 16;
}

NoticeBar::NoticeBar(AppModel& model, QWidget* parent)
    : QWidget(parent),
      model_(model),
      symbol_(new QLabel(this)),
      text_(new QLabel(this)),
      dismiss_(new QToolButton(this)) {
    setObjectName(QStringLiteral("noticeBar"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 8, 14, 8);
    row->setSpacing(8);

    symbol_->setProperty("symbol", QStringLiteral("info.circle.fill"));
    symbol_->setFixedSize(symbolSize, symbolSize);
    row->addWidget(symbol_);

    text_->setObjectName(QStringLiteral("noticeText"));
    text_->setTextFormat(Qt::PlainText);
    text_->setFont(TextStyle::font(TextStyle::Style::callout));
    // A long notice wraps and the bar grows; it never asks the window for more width, which would
    // be taken from the sidebar.
    text_->setWordWrap(true);
    // A wrapped label still asks for a minimum width of its own; an explicit minimum overrides
    // that.
    text_->setMinimumWidth(1);
    row->addWidget(text_, 1);

    dismiss_->setObjectName(QStringLiteral("noticeDismiss"));
    dismiss_->setAutoRaise(true);
    dismiss_->setProperty("symbol", QStringLiteral("xmark"));
    dismiss_->setIcon(Symbols::icon(QStringLiteral("xmark")));
    dismiss_->setIconSize(QSize(12, 12));
    dismiss_->setAccessibleName(tr("Dismiss"));
    dismiss_->setToolTip(tr("Dismiss"));
    row->addWidget(dismiss_);
    // Only the text changes; the model's timer keeps running.
    connect(dismiss_, &QToolButton::clicked, this, [this] { model_.setNotice(std::nullopt); });

    refresh();
}

void NoticeBar::refresh() {
    // No notice gives an empty text; the bar does not hide itself.
    const QString text = QString::fromStdString(model_.notice().value_or(std::string()));
    text_->setText(text);
    setAccessibleName(text);
    symbol_->setPixmap(
        Symbols::pixmap(QStringLiteral("info.circle.fill"), symbolSize, Tint::color(), devicePixelRatioF()));
    update();
}

void NoticeBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    QColor fill = Tint::color();
    fill.setAlphaF(0.1);
    p.fillRect(rect(), fill);
}

void NoticeBar::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The symbol's pixmap holds the tint it was drawn with and must be made again, while the fill
    // reads the tint at each paint.
    if (event->type() == QEvent::PaletteChange) refresh();
}

}  // namespace tolvane
