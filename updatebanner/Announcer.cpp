/*
 * Makes a text audible by putting it on a hidden widget as its accessible name and sending
 * accessibility events for that widget. The factory gives the widget an alert role, recognising it
 * by object name. One widget is kept and reused while the target window stays the same.
 */
#include "updatebanner/Announcer.h"

#include <QAccessible>
#include <QAccessibleWidget>

namespace updatebanner {

namespace {

const QString elementName = QStringLiteral("UpdateBannerAnnouncement");

// Named before anything asks for its accessible interface, which the factory below gives.
class AnnouncementElement : public QWidget {
public:
    explicit AnnouncementElement(QWidget* parent) : QWidget(parent) { setObjectName(elementName); }
};

// A null result leaves other objects to Qt's remaining factories.
QAccessibleInterface* alertFactory(const QString&, QObject* object) {
    if (object && object->isWidgetType() && object->objectName() == elementName)
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::AlertMessage);
    return nullptr;
}

}  // namespace

void Announcer::announce(const QString& text, int priority, QWidget* window) {
    // The static runs its initialiser once per process, before the first element exists.
    static const bool installed = [] {
        QAccessible::installFactory(alertFactory);
        return true;
    }();
    Q_UNUSED(installed);
    // The pointer is null at first and after the old window was destroyed along with its child.
    if (!element_ || element_->window() != window) {
        delete element_;
        element_ = new AnnouncementElement(window);
        element_->setProperty("announcementPriority", priority);
        element_->hide();
    }
    element_->setAccessibleName(text);
    QAccessibleEvent nameChanged(element_.data(), QAccessible::NameChanged);
    QAccessible::updateAccessibility(&nameChanged);
    // The element stays hidden, so Qt sends no show event of its own; this one is reported by
    // hand, after the name is in place.
    QAccessibleEvent shown(element_.data(), QAccessible::ObjectShow);
    QAccessible::updateAccessibility(&shown);
}

}  // namespace updatebanner
