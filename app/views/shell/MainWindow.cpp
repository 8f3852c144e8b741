/*
 * Builds the main window around one model and keeps it in step with that model's signals. The
 * constructor lays out the sidebar, the section stack, the notice bar and the player bar, connects
 * the signals, then runs showSection() and updateTitle() once itself, because the signals report
 * only later changes. After that a section change swaps the page in the stack, and a change of
 * theme or application palette goes through applyTint().
 */
#include "app/views/shell/MainWindow.h"

#include <QApplication>
#include <QEvent>
#include <QFrame>
#include <QShowEvent>
#include <QSplitter>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "app/AppModel.h"
#include "app/WindowRegistry.h"
#include "app/views/discover/DiscoverScreen.h"
#include "app/views/filter/FilterBar.h"
#include "app/views/history/HistoryScreen.h"
#include "app/views/list/EmptyList.h"
#include "app/views/list/StationListView.h"
#include "app/views/map/MapBrowseView.h"
#include "app/views/nowplaying/NowPlayingBar.h"
#include "app/views/palette/PaletteOverlay.h"
#include "app/views/sheets/NoticeBar.h"
#include "app/views/sheets/SheetPresenter.h"
#include "app/views/sidebar/Sidebar.h"
#include "app/views/sidebar/SidebarView.h"
#include "app/views/toolkit/Divider.h"
#include "app/views/toolkit/LogoCache.h"
#include "app/views/toolkit/ScreenFit.h"
#include "app/views/toolkit/Tint.h"
#include "updatebanner/BannerSlot.h"

namespace tolvane {

namespace {

// Sections with a screen of their own, which keeps no state across visits.
bool hasOwnScreen(const Section& section) {
    // showSection() takes a kind listed here that is neither history nor discover for the map, so
    // a kind added to this test needs its own case there.
    return section.kind == Section::Kind::history || section.kind == Section::Kind::map ||
           section.kind == Section::Kind::discover;
}

}  // namespace

MainWindow::MainWindow(AppModel& model, WindowRegistry& windows, QWidget* parent)
    : QMainWindow(parent), model_(model), windows_(windows) {
    setObjectName("main");
    setMinimumSize(minimumWidth, minimumHeight);
    resize(defaultWidth, defaultHeight);

    auto* root = new QWidget(this);
    root->setObjectName(QStringLiteral("root"));
    auto* rootLayout = new QVBoxLayout(root);
    rootLayout->setContentsMargins(0, 0, 0, 0);
    rootLayout->setSpacing(0);
    rootLayout->addWidget(new updatebanner::BannerSlot(root));

    auto* splitter = new QSplitter(Qt::Horizontal, root);
    splitter->setObjectName(QStringLiteral("mainSplitter"));
    splitter->setChildrenCollapsible(false);
    sidebar_ = new Sidebar(model_, splitter);
    sidebar_->setMinimumWidth(sidebarMinimumWidth);
    sidebar_->setMaximumWidth(sidebarMaximumWidth);
    splitter->addWidget(sidebar_);

    auto* detail = new QWidget(splitter);
    detail->setObjectName(QStringLiteral("detail"));
    auto* column = new QVBoxLayout(detail);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    stack_ = new QStackedWidget(detail);
    stack_->setObjectName(QStringLiteral("sectionStack"));
    // The list sections share one screen, kept while the section changes.
    LogoCache::Options logoOptions;
    logoOptions.offline = model_.offline();
    // Made before the list page, the now-playing bar, the overlay and the map, which are all
    // handed this one cache.
    logos_ = new LogoCache(model_.transport(), logoOptions, this);
    listPage_ = new StationListView(model_, logos_, stack_);
    auto* filterBar = new FilterBar(model_);
    listPage_->setFilterBar(filterBar);
    connect(filterBar, &FilterBar::listFocusRequested, listPage_, &StationListView::focusList);
    stack_->addWidget(listPage_);
    // With the only stretch in the column, the stack takes the spare height; the rows below it get
    // no share while it can grow.
    column->addWidget(stack_, 1);
    noticeBar_ = new NoticeBar(model_, detail);
    column->addWidget(noticeBar_);
    auto* divider = makeDivider(detail);
    column->addWidget(divider);
    auto* nowPlaying = new QWidget(detail);
    nowPlaying->setObjectName(QStringLiteral("nowPlayingSlot"));
    nowPlaying->setLayout(new QVBoxLayout);
    nowPlaying->layout()->setContentsMargins(0, 0, 0, 0);
    nowPlaying->layout()->addWidget(new NowPlayingBar(model_, logos_, nowPlaying));
    column->addWidget(nowPlaying);
    splitter->addWidget(detail);
    // When the window is resized the detail side takes up the difference and the sidebar keeps its
    // width. The sizes asked for at the start are 230 and 1280 - 230 = 1050.
    splitter->setStretchFactor(0, 0);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({sidebarWidth, defaultWidth - sidebarWidth});
    rootLayout->addWidget(splitter, 1);
    setCentralWidget(root);

    overlay_ = new PaletteOverlay(model_, *root, logos_);
    sheets_ = new SheetPresenter(model_, *this);

    // Has to be set before applyTint(), which asks Tint for its colour. With the system theme the
    // source names no accent. It reads the model at each call, so a theme change needs no new
    // source.
    Tint::setAccentSource([this]() -> std::optional<QColor> {
        if (model_.theme() == Theme(Theme::system)) return std::nullopt;
        return model_.theme().accent();
    });
    applyTint();

    noticeBar_->setVisible(model_.notice().has_value());
    connect(&model_, &AppModel::noticeChanged, this, [this] {
        noticeBar_->refresh();
        noticeBar_->setVisible(model_.notice().has_value());
    });
    connect(&model_, &AppModel::sectionChanged, this, &MainWindow::showSection);
    connect(&model_, &AppModel::sectionChanged, this, &MainWindow::updateTitle);
    connect(&model_, &AppModel::libraryChanged, this, &MainWindow::updateTitle);
    connect(&model_, &AppModel::themeChanged, this, &MainWindow::applyTint);
    // Connected now, so only later changes open a window.
    connect(&model_, &AppModel::settingsRequestChanged, this,
            [this] { windows_.open(WindowRegistry::settings); });
    connect(&model_, &AppModel::bigModeRequestChanged, this,
            [this] { windows_.open(WindowRegistry::nowPlaying); });
    showSection();
    updateTitle();
}

MainWindow::~MainWindow() {
    // The source captures this window but is held outside it, so it must be taken back before the
    // window is gone.
    Tint::setAccentSource({});
}

void MainWindow::showSection() {
    const Section& section = model_.section();
    // Deleted later, not at once, because the section may change from a handler running inside
    // this very screen. The pointer clears itself when the deletion happens; if the section
    // changes again before that, a second deleteLater() on the same page is harmless.
    if (screenPage_) screenPage_->deleteLater();
    if (!hasOwnScreen(section)) {
        stack_->setCurrentWidget(listPage_);
        return;
    }
    switch (section.kind) {
        case Section::Kind::history:
            screenPage_ = new HistoryScreen(model_, stack_);
            break;
        case Section::Kind::discover:
            screenPage_ = new DiscoverScreen(model_, stack_);
            break;
        default:
            // The map's screen is costly to build: it is kept, and each visit starts it afresh.
            if (!mapPage_) {
                mapPage_ = new MapBrowseView(model_, logos_, std::nullopt, stack_);
                stack_->addWidget(mapPage_);
            } else {
                mapPage_->startAfresh();
            }
            // The map is not stored in screenPage_, or the next section change would delete it.
            // Returning here also skips the lines below, which add a freshly made screen to the
            // stack.
            stack_->setCurrentWidget(mapPage_);
            return;
    }
    stack_->addWidget(screenPage_);
    stack_->setCurrentWidget(screenPage_);
}

void MainWindow::updateTitle() {
    setWindowTitle(QString::fromStdString(model_.sectionTitle()));
}

void MainWindow::applyTint() {
    // While this is set, changeEvent() does not call applyTint(), so a palette event delivered
    // during the call cannot start it again.
    applyingTint_ = true;
    // Only the highlight is ours; every other colour still follows the application's palette.
    QPalette tinted;
    // Worked out from the application's palette, not this window's, which already carries the
    // previous highlight. The disabled group is left out below and keeps the application's colour.
    const QColor tint = Tint::color(QApplication::palette());
    for (const auto group : {QPalette::Active, QPalette::Inactive})
        tinted.setColor(group, QPalette::Highlight, tint);
    setPalette(tinted);
    applyingTint_ = false;
    // Both widgets must exist by now, so the constructor makes its first call only after building
    // them.
    noticeBar_->refresh();
    sidebar_->view().viewport()->update();
}

void MainWindow::showEvent(QShowEvent* event) {
    // Before the window is mapped: its first size, or the one it had, may not fit this screen.
    if (!event->spontaneous()) ScreenFit::fitToScreen(*this);
    QMainWindow::showEvent(event);
    // Coming back from minimised is spontaneous and does not count as coming on screen.
    if (!event->spontaneous()) model_.refreshIfStale();
}

void MainWindow::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    // The application's palette has changed, so the highlight is worked out again from the new
    // one.
    if (event->type() == QEvent::ApplicationPaletteChange && !applyingTint_) applyTint();
}

}  // namespace tolvane
