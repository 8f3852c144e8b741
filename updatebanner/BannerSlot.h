#pragma once

#include <QPointer>
#include <QVBoxLayout>
#include <QWidget>

namespace updatebanner {

// The strip at the top of a window that carries the update bar across the window's width,
// pushing the content down. A window that wants the bar under its title bar puts one at the
// top of its root layout; it takes no space while empty.
class BannerSlot : public QWidget {
    Q_OBJECT

public:
    explicit BannerSlot(QWidget* parent = nullptr);

    void setBar(QWidget* bar, int height);
    // Takes the bar out; it is deleted once control returns to the event loop.
    void removeBar();
    QWidget* bar() const { return bar_; }

private:
    QVBoxLayout* layout_;
    QPointer<QWidget> bar_;
};

}  // namespace updatebanner
