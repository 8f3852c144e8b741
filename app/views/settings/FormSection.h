#pragma once

#include <QString>
#include <QWidget>

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace tolvane {

// One section of a grouped form: an optional header above a rounded panel whose rows are
// separated by hairlines.
class FormSection : public QWidget {
    Q_OBJECT

public:
    explicit FormSection(const QString& header = {}, QWidget* parent = nullptr);

    void addRow(QWidget* row);
    void addRow(QLayout* row);
    // A word-wrapped text in the callout style and `level`'s colour, as a row of its own.
    QLabel* addNote(const QString& text, bool secondary = true);
    // A row that follows on from the one above it, without a hairline between them.
    void addFollowing(QWidget* row);
    QLabel* header() const { return header_; }

    // A word-wrapped label for the program's own texts.
    static QLabel* note(const QString& text, bool secondary, QWidget* parent);

private:
    void addSeparator();

    QLabel* header_ = nullptr;
    QWidget* panel_;
    QVBoxLayout* rows_;
};

// A frameless scroll area that scrolls `content` vertically only, `content` as wide as it and it at
// least as wide as the content's minimum.
QScrollArea* verticalScrollArea(QWidget* content, QWidget* parent);

// A vertical stack of sections in a scroll area, as a tab's content.
class GroupedForm : public QWidget {
    Q_OBJECT

public:
    explicit GroupedForm(QWidget* parent = nullptr);
    FormSection* addSection(const QString& header = {});

private:
    QVBoxLayout* sections_;
};

}  // namespace tolvane
