#pragma once

#include <QDialog>
#include <QString>

#include <functional>
#include <optional>
#include <string>

#include "app/Section.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace tolvane {

class AppModel;

// The small modal sheet that names a new or existing folder or smart collection.
class NameSheet : public QDialog {
    Q_OBJECT

public:
    // What a kind of sheet says and does.
    struct Content {
        QString title;
        QString placeholder;
        QString action;
        std::function<QString(const AppModel&)> initial;
        std::optional<QString> note;
        // Given the name exactly as typed.
        std::function<void(const std::string& name, AppModel&)> commit;
    };

    static Content content(const SheetKind& kind);
    // Spaces and tabs trimmed from both ends; line breaks stay.
    static QString trimSpacesAndTabs(const QString& text);

    NameSheet(const SheetKind& kind, AppModel& model, QWidget* parent = nullptr);

    const SheetKind& kind() const { return kind_; }
    // A kind of the same identity (a new folder for other stations) takes over this sheet.
    void setKind(const SheetKind& kind);

    // Commits and closes unless the name is blank; runs at most once.
    void confirm();

private:
    SheetKind kind_;
    Content content_;
    AppModel& model_;
    QLineEdit* field_;
    QPushButton* action_;
    bool committed_ = false;
};

}  // namespace tolvane
