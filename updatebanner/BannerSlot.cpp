#include "updatebanner/BannerSlot.h"

namespace updatebanner {

BannerSlot::BannerSlot(QWidget* parent) : QWidget(parent), layout_(new QVBoxLayout(this)) {
    setObjectName(QStringLiteral("UpdateBannerSlot"));
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    hide();
}

void BannerSlot::setBar(QWidget* bar, int height) {
    removeBar();
    bar_ = bar;
    bar->setParent(this);
    bar->setFixedHeight(height);
    layout_->addWidget(bar);
    setFixedHeight(height);
    bar->show();
    show();
}

void BannerSlot::removeBar() {
    if (!bar_) return;
    QWidget* bar = bar_;
    bar_ = nullptr;
    layout_->removeWidget(bar);
    bar->hide();
    // Out of the window at once, so its shortcuts stop; deleted later, since a button of the
    // bar may be what asked for its removal.
    bar->setParent(nullptr);
    bar->deleteLater();
    hide();
}

}  // namespace updatebanner
