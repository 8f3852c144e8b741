#pragma once

#include <QLabel>
#include <QString>

namespace tolvane {

// Plain text on one line, cut with an ellipsis where the width runs out. Asks for the whole text's
// width but accepts any narrower one.
class OneLineLabel : public QLabel {
    Q_OBJECT

public:
    explicit OneLineLabel(QWidget* parent = nullptr);

    void setFullText(const QString& text);
    const QString& fullText() const { return full_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void elide();

    QString full_;
};

}  // namespace tolvane
