#pragma once

#include <QFont>
#include <QString>
#include <QWidget>

namespace tolvane {

// Plain text on at most `maxLines` lines, wrapped at words, that shrinks from its font's pixel
// size down to `minimumScale` of it before the last line is cut with an ellipsis.
class FitLabel : public QWidget {
    Q_OBJECT

public:
    FitLabel(int maxLines, qreal minimumScale, QWidget* parent = nullptr);

    void setText(const QString& text);
    const QString& text() const { return text_; }
    // The pixel size the text is drawn at in `width`.
    int fittedPixelSize(int width) const;
    // How many lines the text takes in `width` at `pixelSize`, without the limit.
    int lineCount(int width, int pixelSize) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QFont fontAt(int pixelSize) const;
    int largest() const;
    int smallest() const;

    int maxLines_;
    qreal minimumScale_;
    QString text_;
};

}  // namespace tolvane
