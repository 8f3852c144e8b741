#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

namespace updatebanner {

// Asks screen readers to speak a text: a hidden alert element in the given window takes the
// text as its name and reports itself shown. Whether a reader speaks it is up to the reader.
class Announcer {
public:
    // The priority the announcement asks for (high).
    static constexpr int highPriority = 90;

    void announce(const QString& text, int priority, QWidget* window);
    // The element that carries the last announcement.
    QWidget* element() const { return element_; }

private:
    QPointer<QWidget> element_;
};

}  // namespace updatebanner
