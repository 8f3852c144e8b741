/*
 * Shows the stations of one map cluster as a scrolling list, where a click or a key plays a
 * station and a click on its heart toggles the favourite. The widget holds the cluster's ids and
 * resolves them through the app model into a small list model, which the delegate reads directly
 * while painting. Signals of the app model repeat that lookup, so rows and hearts follow changes
 * made elsewhere. An event filter catches mouse and key input and hands it to one method that acts
 * on the app model, while closing and the context menu leave as signals.
 */
#include "app/views/map/ClusterList.h"

#include <QAbstractListModel>
#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

#include "app/AppModel.h"
#include "app/views/map/MapBrowse.h"
#include "app/views/toolkit/Counts.h"
#include "app/views/toolkit/Divider.h"
#include "app/views/toolkit/LogoCache.h"
#include "app/views/toolkit/StationIcon.h"
#include "app/views/toolkit/Style.h"
#include "app/views/toolkit/Symbols.h"
#include "app/views/toolkit/TextStyle.h"
#include "app/views/toolkit/Tint.h"

namespace tolvane {

namespace {

constexpr int padding = 12;
constexpr int rowPadding = 6;
constexpr int iconSide = 24;
constexpr int spacing = 8;
constexpr int heartSide = 16;
// The clickable square is larger than the drawn heart, by 4 pixels on each side, so the heart is
// easier to hit.
constexpr int heartHit = 24;
constexpr int closeSide = 16;

// Where the parts of a row lie within its rectangle.
struct RowLayout {
    QRect icon, text, heart;
    QRect heartButton;  // the heart's clickable square

    // QRect's right() is the last pixel inside, hence the +1 and -1 terms. A row 320 wide from x 0
    // puts the icon at 12 to 35, the heart's square at 284 to 307 and the text at 44 to 275. Both
    // painting and hit testing build this layout, so a change here moves the two together.
    explicit RowLayout(const QRect& row) {
        const int middle = row.center().y();
        icon = QRect(row.left() + padding, middle - iconSide / 2, iconSide, iconSide);
        heartButton = QRect(row.right() + 1 - padding - heartHit, middle - heartHit / 2, heartHit, heartHit);
        heart = QRect(0, 0, heartSide, heartSide);
        heart.moveCenter(heartButton.center());
        text = QRect(QPoint(icon.right() + 1 + spacing, row.top()),
                     QPoint(heartButton.left() - 1 - spacing, row.bottom()));
    }
};

}  // namespace

// The rows: the cluster's stations that the model knows, in the cluster's order.
class ClusterStations : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;

    const std::vector<Station>& stations() const { return stations_; }

    // Rows count as the same when the ids match in number and order; other fields may differ. The
    // reset has to begin before the vector is replaced and end after it, so that views never see
    // the new rows under the old state. A change from empty to empty emits nothing, as there is no
    // index to report.
    void setStations(std::vector<Station> stations) {
        const bool sameRows = std::equal(stations.begin(), stations.end(), stations_.begin(), stations_.end(),
                                         [](const Station& a, const Station& b) { return a.id == b.id; });
        if (!sameRows) beginResetModel();
        stations_ = std::move(stations);
        if (!sameRows) return endResetModel();
        // Same rows: keep the scroll position and the current row, redraw names and hearts.
        if (!stations_.empty()) emit dataChanged(index(0), index(rowCount() - 1));
    }

    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : static_cast<int>(stations_.size());
    }

    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || index.row() >= rowCount()) return {};
        const Station& station = stations_[index.row()];
        switch (role) {
            case Qt::DisplayRole:
            case Qt::AccessibleTextRole:
                return QString::fromStdString(station.name);
            case Qt::AccessibleDescriptionRole:
                return MapBrowse::stationDetail(station);
            default:
                return {};
        }
    }

private:
    std::vector<Station> stations_;
};

namespace {

// Paints a row: the station's icon, its name over its detail line, and its heart.
class RowDelegate : public QStyledItemDelegate {
public:
    // The QPointer turns null if the logo cache is destroyed first, so painting then passes a null
    // cache instead of a dangling one.
    RowDelegate(AppModel& model, const ClusterStations& rows, QPointer<LogoCache> logos, QObject* parent)
        : QStyledItemDelegate(parent), model_(model), rows_(rows), logos_(std::move(logos)) {}

    // Room for the detail line is kept even where a station has none, so the height depends on the
    // font alone and the list may treat its rows as uniform. With a name 17 high and a detail 14
    // high, a row takes max(24, 31) + 12 = 43 pixels.
    static int rowHeight(const QFont& body) {
        const QFontMetrics name(body), detail(TextStyle::font(TextStyle::Style::caption, body));
        return std::max(iconSide, name.height() + detail.height()) + 2 * rowPadding;
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
        return {ClusterList::listWidth, rowHeight(option.font)};
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        if (index.row() >= rows_.rowCount()) return;
        const Station& station = rows_.stations()[index.row()];
        const RowLayout layout(option.rect);
        const QPalette& palette = option.palette;
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        // A plain button in a list: no selection, only the keyboard's place.
        if (option.state & QStyle::State_HasFocus) {
            QColor focus = palette.color(QPalette::Highlight);
            focus.setAlphaF(0.18);
            painter->setPen(Qt::NoPen);
            painter->setBrush(focus);
            painter->drawRoundedRect(QRectF(option.rect).adjusted(4, 1, -4, -1), 5, 5);
        }
        StationIcon::paint(*painter, layout.icon, station, logos_.data(), model_.offline());

        const QFont nameFont = option.font;
        const QFont detailFont = TextStyle::font(TextStyle::Style::caption, option.font);
        const QFontMetrics nameMetrics(nameFont), detailMetrics(detailFont);
        const QString detail = MapBrowse::stationDetail(station);
        // Only the lines really drawn count here, so a name without a detail line sits in the
        // middle of the row instead of above it.
        const int height = nameMetrics.height() + (detail.isEmpty() ? 0 : detailMetrics.height());
        int y = layout.text.center().y() - height / 2;
        const int width = layout.text.width();
        painter->setFont(nameFont);
        painter->setPen(palette.color(QPalette::Text));
        painter->drawText(
            QRect(layout.text.left(), y, width, nameMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
            nameMetrics.elidedText(QString::fromStdString(station.name), Qt::ElideRight, width));
        y += nameMetrics.height();
        if (!detail.isEmpty()) {
            painter->setFont(detailFont);
            painter->setPen(Style::fg(Style::Level::secondary, palette));
            painter->drawText(QRect(layout.text.left(), y, width, detailMetrics.height()),
                              Qt::AlignLeft | Qt::AlignVCenter,
                              detailMetrics.elidedText(detail, Qt::ElideRight, width));
        }

        // The heart's state is asked from the library at paint time and is not part of the row
        // data. A toggle therefore shows only once the row is repainted, which is why setStations
        // emits dataChanged even for unchanged ids.
        const bool favorite = model_.library().isFavorite(station.id);
        const QColor heartColor =
            favorite ? Tint::color(palette) : Style::fg(Style::Level::tertiary, palette);
        // The symbol is rendered at the paint device's pixel ratio to stay sharp on scaled
        // screens; without a device the ratio is 1.
        const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        painter->drawPixmap(layout.heart,
                            Symbols::pixmap(favorite ? QStringLiteral("heart.fill") : QStringLiteral("heart"),
                                            heartSide, heartColor, dpr));
        painter->restore();
    }

private:
    AppModel& model_;
    const ClusterStations& rows_;
    QPointer<LogoCache> logos_;
};

}  // namespace

ClusterList::ClusterList(AppModel& model, LogoCache* logos, StationCluster cluster, QWidget* parent)
    : QWidget(parent), model_(model), logos_(logos), cluster_(std::move(cluster)) {
    setObjectName(QStringLiteral("clusterList"));
    setAccessibleName(QString::fromStdString(cluster_.title));
    setFixedWidth(listWidth);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Base);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QWidget(this);
    header->setObjectName(QStringLiteral("clusterHeader"));
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(padding, padding, padding, padding);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(0);
    title_ = new QLabel(QString::fromStdString(cluster_.title), header);
    title_->setObjectName(QStringLiteral("clusterTitle"));
    title_->setFont(TextStyle::font(TextStyle::Style::headline));
    title_->setWordWrap(true);
    // Plain text keeps a title that contains markup characters from being rendered as rich text.
    title_->setTextFormat(Qt::PlainText);
    // This is the cluster's own count, set once. It does not follow the rows, so the list can show
    // fewer stations than the header says when the model does not know some ids.
    count_ = new QLabel(stationCount(cluster_.count()), header);
    count_->setObjectName(QStringLiteral("clusterCount"));
    count_->setFont(TextStyle::font(TextStyle::Style::caption));
    titles->addWidget(title_);
    titles->addWidget(count_);
    headerRow->addLayout(titles, 1);
    close_ = new QToolButton(header);
    close_->setObjectName(QStringLiteral("clusterClose"));
    close_->setAutoRaise(true);
    close_->setAccessibleName(tr("Close"));
    close_->setToolTip(tr("Close"));
    close_->setIconSize(QSize(closeSide, closeSide));
    connect(close_, &QToolButton::clicked, this, &ClusterList::closeRequested);
    headerRow->addWidget(close_, 0, Qt::AlignVCenter);
    column->addWidget(header);

    auto* divider = makeDivider(this);
    column->addWidget(divider);

    rows_ = new ClusterStations(this);
    list_ = new QListView(this);
    list_->setObjectName(QStringLiteral("clusterStations"));
    list_->setAccessibleName(tr("Stations"));
    list_->setFrameShape(QFrame::NoFrame);
    list_->setSelectionMode(QAbstractItemView::NoSelection);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Holds because sizeHint ignores the index; a row height that varied by station would break
    // the list's scrolling and hit positions.
    list_->setUniformItemSizes(true);
    list_->setMouseTracking(true);
    list_->setContextMenuPolicy(Qt::CustomContextMenu);
    list_->setModel(rows_);
    list_->setItemDelegate(new RowDelegate(model_, *rows_, logos_, list_));
    // Two filters are needed: key presses reach the list itself, while mouse events go to its
    // viewport.
    list_->installEventFilter(this);
    list_->viewport()->installEventFilter(this);
    connect(list_, &QListView::customContextMenuRequested, this, [this](const QPoint& at) {
        // For a scroll area the requested position is already in viewport coordinates, so it fits
        // indexAt and is mapped to the screen from the viewport. A click below the last row finds
        // no index and opens no menu.
        const QModelIndex index = list_->indexAt(at);
        if (!index.isValid()) return;
        emit stationMenuRequested({QString::fromStdString(stations()[index.row()].id)},
                                  list_->viewport()->mapToGlobal(at));
    });
    column->addWidget(list_, 1);

    // A logo that arrives late repaints the viewport; the rows themselves are unchanged, so no
    // model signal is needed.
    if (logos_) connect(logos_, &LogoCache::logoReady, list_->viewport(), qOverload<>(&QWidget::update));
    // The rows look their stations up again whenever the model's stations could have changed.
    for (auto changed : {&AppModel::byIDChanged, &AppModel::libraryChanged, &AppModel::directoryHitsChanged})
        connect(&model_, changed, this, &ClusterList::refresh);
    // The signals report later changes only, so the first fill is done by hand.
    refresh();
    applyColors();
}

ClusterList::~ClusterList() = default;

// The reference points into the row model, and the next refresh replaces its contents. Copy a
// station before calling anything that may change the app model, as activate does.
const std::vector<Station>& ClusterList::stations() const {
    return rows_->stations();
}

// The rectangle follows the scroll position, so it is good only until the list scrolls or is laid
// out again.
QRect ClusterList::rowRect(int row) const {
    return list_->visualRect(rows_->index(row));
}

QRect ClusterList::favoriteRect(int row) const {
    return RowLayout(rowRect(row)).heartButton;
}

// Ids the model cannot resolve are skipped, so a row number is not an index into the cluster's
// ids: with the second of three ids unknown, row 1 is the third id.
void ClusterList::refresh() {
    std::vector<Station> stations;
    stations.reserve(cluster_.stationIDs.size());
    for (const std::string& id : cluster_.stationIDs)
        if (std::optional<Station> station = model_.stationForID(id)) stations.push_back(std::move(*station));
    rows_->setStations(std::move(stations));
}

// The colours are baked into the label's palette and the icon's pixmap, so they do not follow a
// theme change by themselves. Needs count_ and close_ to exist.
void ClusterList::applyColors() {
    QPalette secondary = count_->palette();
    secondary.setColor(QPalette::WindowText, Style::fg(Style::Level::secondary, palette()));
    count_->setPalette(secondary);
    close_->setIcon(
        QIcon(Symbols::pixmap(QStringLiteral("xmark.circle.fill"), closeSide,
                              Style::fg(Style::Level::secondary, palette()), devicePixelRatioF())));
}

// The close button is created after the count label, so a set close_ means that both exist.
void ClusterList::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The first palette change comes while the constructor still builds the header.
    if ((event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) && close_)
        applyColors();
}

// A row of -1, as an invalid index gives, is ignored here, so callers need not check for a current
// row.
void ClusterList::activate(int row, bool onHeart) {
    if (row < 0 || row >= rows_->rowCount()) return;
    // Either call can change the library and with it the rows.
    const Station station = stations()[row];
    if (onHeart)
        model_.toggleFavorite(station);
    else
        model_.play(station);
}

// Mouse events are observed but passed on, so the list still moves its current row. A press on row
// 2 released on row 3 does nothing, and within one row the release point alone decides between
// heart and play. The second press of a double click arrives as another event type and leaves
// pressedRow_ at -1, so a double click acts once.
bool ClusterList::eventFilter(QObject* watched, QEvent* event) {
    if (watched == list_->viewport()) {
        if (event->type() == QEvent::MouseButtonPress) {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() == Qt::LeftButton)
                pressedRow_ = list_->indexAt(mouse->position().toPoint()).row();
        } else if (event->type() == QEvent::MouseButtonRelease) {
            auto* mouse = static_cast<QMouseEvent*>(event);
            const QPoint at = mouse->position().toPoint();
            const int row = list_->indexAt(at).row();
            // A plain button: acts when pressed and released on the same row.
            if (mouse->button() == Qt::LeftButton && row >= 0 && row == pressedRow_)
                activate(row, favoriteRect(row).contains(at));
            // Cleared after any left release, even one that did nothing, so an old press cannot
            // pair with a later release.
            if (mouse->button() == Qt::LeftButton) pressedRow_ = -1;
        }
    } else if (watched == list_ && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // These keys play the current row and never touch the heart. They are consumed even
        // without a current row, so the list does not handle them as well.
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter || key->key() == Qt::Key_Space) {
            activate(list_->currentIndex().row(), false);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace tolvane
