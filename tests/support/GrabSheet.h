#pragma once

// Palettes and PNG grabs for the tests of views: every grab goes to build/test-artifacts/ so a
// person can look at it.

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>
#include <QWidget>

namespace grabs {

inline QPalette lightPalette() {
    return QStyleFactory::create(QStringLiteral("Fusion"))->standardPalette();
}

inline QPalette darkPalette() {
    QPalette p;
    const QColor window(0x2b, 0x2b, 0x2e), base(0x1e, 0x1e, 0x20), text(0xe8, 0xe8, 0xea);
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::AlternateBase, window);
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, window);
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::ToolTipBase, base);
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::PlaceholderText, QColor(0x8a, 0x8a, 0x8e));
    p.setColor(QPalette::Highlight, QColor(0x2f, 0x7c, 0xf6));
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::Light, QColor(0x44, 0x44, 0x48));
    p.setColor(QPalette::Midlight, QColor(0x38, 0x38, 0x3c));
    p.setColor(QPalette::Mid, QColor(0x25, 0x25, 0x28));
    p.setColor(QPalette::Dark, QColor(0x18, 0x18, 0x1a));
    p.setColor(QPalette::Shadow, Qt::black);
    p.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0x7a, 0x7a, 0x7e));
    p.setColor(QPalette::Disabled, QPalette::Text, QColor(0x7a, 0x7a, 0x7e));
    p.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0x7a, 0x7a, 0x7e));
    return p;
}

// The views draw in the Fusion style, the same on every desktop.
inline void useFusion(const QPalette& palette) {
    QApplication::setStyle(QStringLiteral("Fusion"));
    QApplication::setPalette(palette);
}

inline QString artifactPath(const QString& name) {
    const QString folder = QStringLiteral(TOLVANE_TEST_ARTIFACTS_DIR);
    QDir().mkpath(folder);
    return folder + u'/' + name;
}

inline bool save(const QImage& image, const QString& name) {
    return image.save(artifactPath(name), "PNG");
}

inline bool save(QWidget& widget, const QString& name) {
    return save(widget.grab().toImage(), name);
}

// Grabs `widget` in the light and then the dark palette as "<stem>-light.png" and
// "<stem>-dark.png", and leaves the light palette on.
inline bool saveLightAndDark(QWidget& widget, const QString& stem) {
    bool saved = true;
    for (const bool dark : {false, true}) {
        useFusion(dark ? darkPalette() : lightPalette());
        QApplication::processEvents();
        saved = save(widget, stem + (dark ? "-dark.png" : "-light.png")) && saved;
    }
    useFusion(lightPalette());
    return saved;
}

}  // namespace grabs
