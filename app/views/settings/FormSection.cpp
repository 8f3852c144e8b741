/*
 * Builds the settings forms as a scrolling column of sections, each a painted panel of rows.
 * GroupedForm puts its sections into a content widget, which verticalScrollArea wraps and takes
 * over. A FormSection adds its rows to the panel's layout and places a hairline before a row
 * rather than after it, so none is left at the bottom. The panel and the hairlines read the
 * palette whenever they paint, while note labels store their colour and have to renew it when the
 * palette changes.
 */
#include "app/views/settings/FormSection.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "app/views/toolkit/Style.h"
#include "app/views/toolkit/TextStyle.h"

namespace tolvane {

namespace {

constexpr qreal panelRadius = 8;

// The section's rounded background: lighter than the window in a dark palette, the base colour
// in a light one.
class Panel : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QPalette& pal = palette();
        const QColor fill =
            Style::isDark(pal) ? pal.color(QPalette::Window).lighter(125) : pal.color(QPalette::Base);
        QPainterPath path;
        // The half-pixel inset puts the 1-pixel outline on whole pixels: in a panel 100 wide the
        // path runs from 0.5 to 99.5 and the stroke covers 0 to 100.
        path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), panelRadius, panelRadius);
        p.fillPath(path, fill);
        p.setPen(QPen(Style::fg(Style::Level::quaternary, pal), 1));
        p.drawPath(path);
    }
};

class Hairline : public QWidget {
public:
    explicit Hairline(QWidget* parent) : QWidget(parent) { setFixedHeight(1); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), Style::fg(Style::Level::quaternary, palette()));
    }
};

// Keeps a label's colour on its hierarchical level when the palette changes.
class LevelLabel : public QLabel {
public:
    LevelLabel(const QString& text, Style::Level level, QWidget* parent)
        : QLabel(text, parent), level_(level) {
        applyLevel();
    }

protected:
    void changeEvent(QEvent* event) override {
        QLabel::changeEvent(event);
        // setPalette in applyLevel sends a PaletteChange straight back to this handler; applying_
        // stops that from recursing.
        const bool palette =
            event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange;
        if (palette && !applying_) applyLevel();
    }

private:
    void applyLevel() {
        applying_ = true;
        QPalette pal = palette();
        const QWidget* parent = parentWidget();
        // The colour comes from the parent's palette because the label's own WindowText was
        // already overwritten by an earlier call.
        pal.setColor(QPalette::WindowText,
                     Style::fg(level_, parent ? parent->palette() : QApplication::palette()));
        setPalette(pal);
        applying_ = false;
    }
    Style::Level level_;
    bool applying_ = false;
};

// Scrolls its content vertically, and is never narrower than the content's own minimum, so that
// nothing of it is cut at the right: a larger font widens the window instead.
class VerticalScrollArea : public QScrollArea {
public:
    using QScrollArea::QScrollArea;

    // Room for the vertical bar is counted even while it is hidden, so the content still fits when
    // it appears. With a content minimum of 400, no frame and a bar of 14, the width is at least
    // 414.
    QSize minimumSizeHint() const override {
        const QSize base = QScrollArea::minimumSizeHint();
        if (!widget()) return base;
        const int frame = 2 * frameWidth();
        const int bar = verticalScrollBar()->sizeHint().width();
        return {std::max(base.width(), widget()->minimumSizeHint().width() + frame + bar), base.height()};
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // QScrollArea filters its widget's events, so a LayoutRequest from the content arrives
        // here. updateGeometry then makes the outer layouts ask for minimumSizeHint again;
        // otherwise they would keep the old minimum.
        if (watched == widget() && event->type() == QEvent::LayoutRequest) updateGeometry();
        return QScrollArea::eventFilter(watched, event);
    }
};

}  // namespace

// Plain text makes any markup characters show as written. A primary note keeps the inherited font;
// only a secondary one is set in callout.
QLabel* FormSection::note(const QString& text, bool secondary, QWidget* parent) {
    auto* label = new LevelLabel(text, secondary ? Style::Level::secondary : Style::Level::primary, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    if (secondary) label->setFont(TextStyle::font(TextStyle::Style::callout));
    return label;
}

FormSection::FormSection(const QString& header, QWidget* parent) : QWidget(parent), panel_(new Panel(this)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    // Without a header no label is made, and header() returns null.
    if (!header.isEmpty()) {
        header_ = new QLabel(header, this);
        header_->setTextFormat(Qt::PlainText);
        header_->setFont(TextStyle::font(TextStyle::Style::headline));
        header_->setContentsMargins(4, 0, 4, 0);
        column->addWidget(header_);
    }
    rows_ = new QVBoxLayout(panel_);
    rows_->setContentsMargins(12, 7, 12, 7);
    rows_->setSpacing(6);
    column->addWidget(panel_);
}

void FormSection::addSeparator() {
    // Three rows added with addRow thus give row, line, row, line, row.
    if (rows_->count() > 0) rows_->addWidget(new Hairline(panel_));
}

void FormSection::addRow(QWidget* row) {
    addSeparator();
    row->setParent(panel_);
    rows_->addWidget(row);
}

// Adding the layout moves the widgets in it under the panel, so the caller may have created them
// with another parent.
void FormSection::addRow(QLayout* row) {
    addSeparator();
    rows_->addLayout(row);
}

QLabel* FormSection::addNote(const QString& text, bool secondary) {
    QLabel* label = note(text, secondary, panel_);
    // A note explains the row above it.
    addFollowing(label);
    return label;
}

// The row still counts in rows_, so the next addRow draws a hairline below it.
void FormSection::addFollowing(QWidget* row) {
    row->setParent(panel_);
    rows_->addWidget(row);
}

QScrollArea* verticalScrollArea(QWidget* content, QWidget* parent) {
    auto* scroll = new VerticalScrollArea(parent);
    scroll->setFrameShape(QFrame::NoFrame);
    // The content takes the viewport's width. With the horizontal bar off, only the minimum width
    // above keeps it from being cut.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setWidget(content);
    return scroll;
}

GroupedForm::GroupedForm(QWidget* parent) : QWidget(parent) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // Made without a parent, as the scroll area becomes its owner in setWidget.
    auto* content = new QWidget;
    sections_ = new QVBoxLayout(content);
    sections_->setContentsMargins(20, 12, 20, 16);
    sections_->setSpacing(12);
    // The stretch takes the spare height, so a short form stays at the top.
    sections_->addStretch(1);
    QScrollArea* scroll = verticalScrollArea(content, this);
    scroll->setObjectName(QStringLiteral("formScroll"));
    outer->addWidget(scroll);
}

FormSection* GroupedForm::addSection(const QString& header) {
    auto* section = new FormSection(header, sections_->parentWidget());
    // Inserts before the closing stretch: the first section goes to index 0 and the third, with
    // four items to follow, makes index 2 its place.
    sections_->insertWidget(sections_->count() - 1, section);
    return section;
}

}  // namespace tolvane
