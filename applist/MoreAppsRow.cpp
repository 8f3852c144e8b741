/*
 * Builds and paints a clickable list row and exposes it to assistive technology as a link. The
 * constructor sets up the labels and layout, then calls updateArt() and updateColors();
 * changeEvent() calls them again when the screen or palette changes. The labels draw the content,
 * while paintEvent() adds only the hover or press shade and the focus frame behind them. The tile
 * background and its white symbol are composed off screen by tilePixmap().
 */
#include "applist/MoreAppsRow.h"

#include <QAccessibleWidget>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionFocusRect>
#include <QVBoxLayout>

#include <mutex>

#include "applist/MoreAppsSymbols.h"

namespace tolvane::moreapps {

namespace {

constexpr int tileSize = 36;
constexpr int tileSymbolSize = 18;
constexpr int arrowSize = 18;

// A link with no parts of its own for assistive technology.
class RowAccessible : public QAccessibleWidget {
public:
    // The widget must be a QAbstractButton, since doAction() casts to it unchecked;
    // rowAccessibleFactory() ensures this by matching the class name first.
    explicit RowAccessible(QWidget* widget) : QAccessibleWidget(widget, QAccessible::Link) {}

    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }

    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.focusable = true;
        return s;
    }

    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& name) override {
        // click() takes the same route as a mouse click, so a press from assistive technology
        // emits the same clicked signal.
        if (name == pressAction()) static_cast<QAbstractButton*>(widget())->click();
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }
};

// Returning null for other class names lets Qt go on to its other factories, so the rest of the
// program's widgets keep their own interfaces.
QAccessibleInterface* rowAccessibleFactory(const QString& className, QObject* object) {
    if (className == QLatin1String(MoreAppsRow::staticMetaObject.className()) && object &&
        object->isWidgetType())
        return new RowAccessible(static_cast<QWidget*>(object));
    return nullptr;
}

QPixmap tilePixmap(const QString& symbol, const QColor& tint, qreal dpr) {
    // The buffer is sized in device pixels, 72 by 72 at a ratio of 2. Setting the ratio before the
    // painter starts lets the drawing below use logical units from 0 to 36.
    QPixmap pixmap(QSize(tileSize, tileSize) * dpr);
    pixmap.setDevicePixelRatio(dpr);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient gradient(0, 0, 0, tileSize);
    gradient.setColorAt(0, tint.lighter(118));
    gradient.setColorAt(1, tint.darker(108));
    QPainterPath path;
    path.addRoundedRect(QRectF(0, 0, tileSize, tileSize), 8, 8);
    painter.fillPath(path, gradient);
    // Centres the symbol: (36 - 18) / 2 leaves 9 logical pixels on each side.
    const int offset = (tileSize - tileSymbolSize) / 2;
    painter.drawPixmap(offset, offset, MoreAppsSymbols::pixmap(symbol, tileSymbolSize, Qt::white, dpr));
    return pixmap;
}

}  // namespace

QColor tintColor(const QString& name) {
    static const QList<std::pair<QString, QColor>> table = {
        {QStringLiteral("red"), QColor(0xff, 0x3b, 0x30)},
        {QStringLiteral("orange"), QColor(0xff, 0x95, 0x00)},
        {QStringLiteral("yellow"), QColor(0xff, 0xcc, 0x00)},
        {QStringLiteral("green"), QColor(0x34, 0xc7, 0x59)},
        {QStringLiteral("mint"), QColor(0x00, 0xc7, 0xbe)},
        {QStringLiteral("teal"), QColor(0x30, 0xb0, 0xc7)},
        {QStringLiteral("cyan"), QColor(0x32, 0xad, 0xe6)},
        {QStringLiteral("indigo"), QColor(0x58, 0x56, 0xd6)},
        {QStringLiteral("purple"), QColor(0xaf, 0x52, 0xde)},
        {QStringLiteral("pink"), QColor(0xff, 0x2d, 0x55)},
        {QStringLiteral("brown"), QColor(0xa2, 0x84, 0x5e)},
        {QStringLiteral("gray"), QColor(0x8e, 0x8e, 0x93)},
    };
    // The match is exact and case-sensitive. "blue" has no table entry and takes the colour
    // returned after the loop, as does an unknown name.
    for (const auto& [tint, color] : table)
        if (tint == name) return color;
    return QColor(0x00, 0x7a, 0xff);
}

void MoreAppsRow::installAccessibility() {
    static std::once_flag once;
    // The constructor comes here for each row, and call_once keeps the factory from being
    // installed again each time.
    std::call_once(once, [] { QAccessible::installFactory(rowAccessibleFactory); });
}

MoreAppsRow::MoreAppsRow(const QString& symbol, const QColor& tileColor, const QColor& arrowColor,
                         const QString& title, const QString& detail, QUrl link, QWidget* parent)
    : QAbstractButton(parent),
      tileSymbol_(MoreAppsSymbols::has(symbol) ? symbol : QStringLiteral("app.fill")),
      tileColor_(tileColor),
      arrowColor_(arrowColor),
      link_(std::move(link)),
      tile_(new QLabel(this)),
      title_(new QLabel(title, this)),
      detail_(new QLabel(detail, this)),
      arrow_(new QLabel(this)) {
    installAccessibility();
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    // Makes Qt repaint the row when the pointer enters or leaves, which the underMouse() shade in
    // paintEvent() depends on.
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);

    tile_->setFixedSize(tileSize, tileSize);
    arrow_->setFixedSize(arrowSize, arrowSize);
    // Feed texts are shown as written, never as markup.
    for (QLabel* label : {title_, detail_}) {
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        label->setAlignment(Qt::AlignLeading | Qt::AlignVCenter);
    }
    QFont headline = font();
    headline.setWeight(QFont::DemiBold);
    title_->setFont(headline);
    QFont callout = font();
    callout.setPointSizeF(callout.pointSizeF() - 1);
    detail_->setFont(callout);
    // A hidden label takes no room in the layout, so a row without detail has its title centred
    // beside the tile.
    detail_->setVisible(!detail.isEmpty());

    // The labels cover much of the row. Passing mouse events through them lets the button itself
    // receive presses and hovering wherever the pointer is.
    for (QWidget* child : std::initializer_list<QWidget*>{tile_, title_, detail_, arrow_})
        child->setAttribute(Qt::WA_TransparentForMouseEvents);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->setContentsMargins(0, 0, 0, 0);
    texts->addWidget(title_);
    texts->addWidget(detail_);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(12);
    row->addWidget(tile_, 0, Qt::AlignVCenter);
    row->addLayout(texts, 1);
    row->addWidget(arrow_, 0, Qt::AlignVCenter);

    // Both calls write to the labels, so they come after those have been created and set up.
    updateArt();
    updateColors();
}

QSize MoreAppsRow::sizeHint() const {
    return layout()->sizeHint();
}

QSize MoreAppsRow::minimumSizeHint() const {
    return layout()->minimumSize();
}

// The labels wrap, so a narrower row can need more height. This and heightForWidth() let an
// enclosing layout ask for the height at a given width.
bool MoreAppsRow::hasHeightForWidth() const {
    return true;
}

int MoreAppsRow::heightForWidth(int width) const {
    return layout()->totalHeightForWidth(width);
}

void MoreAppsRow::updateArt() {
    const qreal dpr = devicePixelRatioF();
    tile_->setPixmap(tilePixmap(tileSymbol_, tileColor_, dpr));
    arrow_->setPixmap(
        MoreAppsSymbols::pixmap(QStringLiteral("arrow.up.forward.app"), arrowSize, arrowColor_, dpr));
}

void MoreAppsRow::updateColors() {
    // Secondary text: the text colour taken part way towards the background.
    QPalette secondary = palette();
    const QColor text = secondary.color(QPalette::WindowText);
    const QColor base = secondary.color(QPalette::Base);
    // Weights each channel 58 parts text to 42 parts background. Black text on white gives (0 * 58
    // + 255 * 42) / 100 = 107, a mid grey; a light-on-dark palette works the same way.
    const auto mix = [](int a, int b) { return (a * 58 + b * 42) / 100; };
    secondary.setColor(
        QPalette::WindowText,
        QColor(mix(text.red(), base.red()), mix(text.green(), base.green()), mix(text.blue(), base.blue())));
    // The palette is set on the label and not on the row, so the row gets no new PaletteChange and
    // changeEvent() doesn't loop.
    detail_->setPalette(secondary);
}

void MoreAppsRow::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange) updateColors();
    // A move to another screen can change the device pixel ratio, and the pixmaps were rendered
    // for the old one.
    if (event->type() == QEvent::ScreenChangeInternal) updateArt();
    QAbstractButton::changeEvent(event);
}

void MoreAppsRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (isDown() || underMouse()) {
        QColor shade = palette().color(QPalette::WindowText);
        // Pressed takes precedence over hovered: 12% of the text colour against 6%. Deriving the
        // shade from the text colour keeps it visible on light and dark backgrounds.
        shade.setAlphaF(isDown() ? 0.12 : 0.06);
        painter.fillRect(rect(), shade);
    }
    if (hasFocus()) {
        QStyleOptionFocusRect option;
        option.initFrom(this);
        option.rect = rect().adjusted(2, 2, -2, -2);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, this);
    }
}

}  // namespace tolvane::moreapps
