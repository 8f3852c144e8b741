/*
 * Shows a MoreAppsList as a card of clickable rows with a footer below. The constructor builds the
 * fixed frame once; rebuildRows() then replaces all rows, at first directly and afterwards
 * whenever the model emits appsChanged(). A click passes the row's address through open() to the
 * opener, which by default is openWithDesktop(). Showing the view asks the model to refresh, and a
 * changed answer comes back through the same signal.
 */
#include "applist/MoreAppsListView.h"

#include <QDesktopServices>
#include <QFrame>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QThread>
#include <QVBoxLayout>

#include "applist/MoreAppsFeed.h"
#include "applist/MoreAppsHosts.h"
#include "applist/MoreAppsList.h"
#include "applist/MoreAppsRow.h"
#include "applist/PackageStrings.h"

namespace tolvane::moreapps {

namespace {

// The grouped form's one section: a rounded card with hairlines between its rows.
class Section : public QWidget {
public:
    explicit Section(QWidget* parent) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        // The half-pixel inset puts the one-pixel outline on pixel centres, so it is drawn sharp
        // and not clipped at the widget's edge.
        path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
        painter.fillPath(path, palette().color(QPalette::Base));
        QColor line = palette().color(QPalette::WindowText);
        line.setAlphaF(0.12);
        painter.setPen(line);
        painter.drawPath(path);
        // A hairline under every row but the last, from the texts' leading edge.
        const auto rows = findChildren<MoreAppsRow*>(Qt::FindDirectChildrenOnly);
        // Children come in the order rebuildRows() created them, which is also their order from
        // top to bottom. Three rows give lines under the first two; one row or none gives no line.
        for (qsizetype i = 0; i + 1 < rows.size(); ++i) {
            // QRect::bottom() is the last pixel inside the row, so adding 1 reaches the one-pixel
            // gap left by the layout's spacing. A row at y 2 with height 40 ends at 41, the line
            // is drawn at 42 and the next row begins at 43.
            const int y = rows[i]->geometry().bottom() + 1;
            painter.drawLine(QPointF(60, y + 0.5), QPointF(width() - 1, y + 0.5));
        }
    }
};

}  // namespace

QUrl seeAllLink(const QString& tag) {
    // An invalid tag is replaced rather than escaped, since the address is put together as plain
    // text.
    const QString used = isValidSourceTag(tag) ? tag : QStringLiteral("mac-app");
    return QUrl(QStringLiteral("https://") + MoreAppsHosts::makerSite() + QStringLiteral("/mac?utm_source=") +
                used + QStringLiteral("&utm_medium=mac-app&utm_campaign=more-apps&utm_content=all"));
}

void openWithDesktop(const QUrl& url) {
    // QUrl lower-cases the scheme while parsing, so "HTTPS" passes as well.
    if (url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty())
        QDesktopServices::openUrl(url);
}

// Passing true for the memo lets a second view in the same process fill itself without reading the
// files again.
MoreAppsListView::MoreAppsListView(const MoreAppsConfig& config, QWidget* parent)
    : MoreAppsListView(MoreAppsList::create(config, MoreAppsLoader::makeDefault(), true), parent) {}

// The list must not be null: its configuration is read during construction. The view holds a share
// of it for its whole life.
MoreAppsListView::MoreAppsListView(std::shared_ptr<MoreAppsList> list, QWidget* parent)
    : QWidget(parent), list_(std::move(list)), opener_(&openWithDesktop) {
    setObjectName(QStringLiteral("moreAppsList"));

    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    // Created without a parent because setWidget() below hands it to the scroll area, which then
    // owns it.
    auto* content = new QWidget;
    content->setAutoFillBackground(false);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(6);

    section_ = new Section(content);
    sectionLayout_ = new QVBoxLayout(section_);
    sectionLayout_->setContentsMargins(0, 2, 0, 2);
    sectionLayout_->setSpacing(1);
    column->addWidget(section_);

    // Read once: the footer's text is not revisited when the rows are rebuilt.
    const bool direct = list_->config().isDirect;
    footer_ =
        new QLabel(direct ? PackageStrings::text(PackageStrings::directFooter, {MoreAppsHosts::makerSite()})
                          : PackageStrings::text(PackageStrings::storeFooter),
                   content);
    footer_->setObjectName(QStringLiteral("moreAppsFooter"));
    // Plain text keeps Qt from guessing at markup in the translated string or the host name.
    footer_->setTextFormat(Qt::PlainText);
    footer_->setWordWrap(true);
    footer_->setContentsMargins(12, 0, 12, 0);
    QFont caption = footer_->font();
    caption.setPointSizeF(caption.pointSizeF() - 2);
    footer_->setFont(caption);
    footer_->setForegroundRole(QPalette::PlaceholderText);
    column->addWidget(footer_);
    column->addStretch(1);

    scroll->setWidget(content);
    scroll->viewport()->setAutoFillBackground(false);
    content->setAttribute(Qt::WA_TranslucentBackground, false);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll);

    // Naming this view as the receiver ends the connection with the view, which matters because a
    // running refresh can keep the model alive longer.
    connect(list_.get(), &MoreAppsList::appsChanged, this, &MoreAppsListView::rebuildRows);
    // The list was filled before the connection existed, so its first appsChanged() was missed and
    // the rows have to be built by hand.
    rebuildRows();
}

// The rows are the section's direct children; no separate list is kept that could fall out of step
// with them.
QList<MoreAppsRow*> MoreAppsListView::rows() const {
    return section_->findChildren<MoreAppsRow*>(Qt::FindDirectChildrenOnly);
}

QSize MoreAppsListView::sizeHint() const {
    return {440, 400};
}

void MoreAppsListView::rebuildRows() {
    Q_ASSERT(QThread::currentThread() == thread());
    // Deleted at once rather than with deleteLater(), so that rows() below finds new rows only.
    // Deleting a row also takes it out of the section and its layout.
    for (MoreAppsRow* row : rows()) delete row;

    const QString language = PackageStrings::packageLanguage();
    const MoreAppsConfig& config = list_->config();
    for (const MoreAppsEntry& entry : list_->apps()) {
        const auto link = entry.linkWithSource(config.utmSource);
        // An entry whose url is not a URI gets no row, so there can be fewer app rows than entries
        // in the model.
        if (!link) continue;
        const QColor tint = tintColor(entry.tint);
        // The link is already percent-encoded text, so it is read as encoded; otherwise its
        // escapes could be taken for literal text.
        auto* row = new MoreAppsRow(entry.symbol, tint, tint, entry.localizedName(language),
                                    entry.localizedDetail(language),
                                    QUrl::fromEncoded(link->toUtf8(), QUrl::StrictMode), section_);
        row->setObjectName(QStringLiteral("moreAppsRow.") + entry.id);
        row->setAccessibleName(PackageStrings::linkDescription(entry, language));
        row->setAccessibleDescription(entry.localizedDetail(language));
        // The address is read from the row at the time of the click. The connection ends when the
        // row is deleted, so the captured pointer is not used after that.
        connect(row, &QAbstractButton::clicked, this, [this, row] { open(row->link()); });
        sectionLayout_->addWidget(row);
    }
    // Added last so that it stays below the app rows; direct builds therefore have this row even
    // when the feed is empty.
    if (config.isDirect) {
        const QString title = PackageStrings::text(PackageStrings::seeAllOn, {MoreAppsHosts::makerSite()});
        auto* row = new MoreAppsRow(QStringLiteral("square.grid.2x2.fill"), tintColor(QStringLiteral("gray")),
                                    tintColor(QStringLiteral("blue")), title, QString(),
                                    seeAllLink(config.utmSource), section_);
        row->setObjectName(QStringLiteral("moreAppsSeeAll"));
        row->setAccessibleName(title);
        connect(row, &QAbstractButton::clicked, this, [this, row] { open(row->link()); });
        sectionLayout_->addWidget(row);
    }
    // Without rows the card would still paint an empty outline, so it is hidden. This can happen
    // in builds that are not direct.
    section_->setVisible(!rows().isEmpty());
    // The hairlines depend on the set of rows, so the card has to be repainted too.
    section_->update();
}

void MoreAppsListView::open(const QUrl& url) const {
    // An empty opener is allowed and makes clicks do nothing.
    if (opener_) opener_(url);
}

void MoreAppsListView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // At most one network check a day happens underneath, however often the view appears.
    list_->refresh();
}

}  // namespace tolvane::moreapps
