/*
 * Serves several naming tasks with one dialog. content turns a sheet kind into its words, a
 * function giving the initial name and a function that commits; the constructor builds the widgets
 * from these, and confirm passes the field's text to the commit before it accepts. Renames find
 * their target by id when they run, so the sheet holds no pointer into the library.
 * trimSpacesAndTabs decides what counts as blank, both for the button and in confirm.
 */
#include "app/views/sheets/NameSheet.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

#include "app/AppModel.h"
#include "app/views/sheets/SuggestedCollectionName.h"
#include "app/views/toolkit/Style.h"
#include "app/views/toolkit/TextStyle.h"
#include "kit/base/Text.h"

namespace tolvane {

namespace {

// Shared by the field and the note, so the note wraps at the field's edge.
constexpr int fieldWidth = 320;

// An id that no folder has gives an empty string, which opens the sheet with an empty field and a
// disabled button.
QString folderName(const AppModel& model, const Uuid& id) {
    const auto& folders = model.library().folders;
    const auto it =
        std::find_if(folders.begin(), folders.end(), [&](const FavoriteFolder& f) { return f.id == id; });
    return it == folders.end() ? QString() : QString::fromStdString(it->name);
}

QString collectionName(const AppModel& model, const Uuid& id) {
    const auto& collections = model.library().collections;
    const auto it = std::find_if(collections.begin(), collections.end(),
                                 [&](const SmartCollection& c) { return c.id == id; });
    return it == collections.end() ? QString() : QString::fromStdString(it->name);
}

// Trims again by a wider rule than the sheet's: text made only of line breaks is not blank to
// confirm, but ends here without an edit.
void renameCollection(AppModel& model, const Uuid& id, const std::string& typed) {
    const std::string name = text::trimWhitespaceAndLineBreaks(typed);
    if (name.empty()) return;
    const auto& collections = model.library().collections;
    // Checked before the edit because the lookup inside it dereferences its result at once; an
    // unknown id would dereference the end iterator. It also avoids starting an edit that changes
    // nothing.
    if (std::none_of(collections.begin(), collections.end(),
                     [&](const SmartCollection& c) { return c.id == id; }))
        return;
    model.editLibrary([&](Library& library) {
        std::find_if(library.collections.begin(), library.collections.end(), [&](const SmartCollection& c) {
            return c.id == id;
        })->name = name;
    });
}

}  // namespace

NameSheet::Content NameSheet::content(const SheetKind& kind) {
    switch (kind.kind) {
        case SheetKind::Kind::newFolder: {
            // Copied into the function below, which outlives the kind passed in.
            const std::vector<std::string> ids = kind.stationIDs;
            return {tr("New Folder"),
                    tr("Folder name"),
                    tr("Create"),
                    [](const AppModel&) { return QString(); },
                    std::nullopt,
                    [ids](const std::string& name, AppModel& model) {
                        const Uuid folder = model.createFolder(name, ids);
                        // A folder made for stations is not opened; an empty one is shown.
                        if (ids.empty()) model.selectSection(Section::favorites(folder));
                    }};
        }
        case SheetKind::Kind::renameFolder: {
            const Uuid id = kind.target;
            return {tr("Rename Folder"),
                    tr("Folder name"),
                    tr("Rename"),
                    [id](const AppModel& model) { return folderName(model, id); },
                    std::nullopt,
                    [id](const std::string& name, AppModel& model) {
                        model.editLibrary([&](Library& library) { library.renameFolder(id, name); });
                    }};
        }
        case SheetKind::Kind::renameCollection: {
            const Uuid id = kind.target;
            return {tr("Rename Smart Collection"),
                    tr("Collection name"),
                    tr("Rename"),
                    [id](const AppModel& model) { return collectionName(model, id); },
                    std::nullopt,
                    [id](const std::string& name, AppModel& model) { renameCollection(model, id, name); }};
        }
        // Leaves the switch for the return below, which thus also covers a value that no case
        // matches.
        case SheetKind::Kind::saveCollection:
            break;
    }
    return {tr("Save as Smart Collection"),
            tr("Collection name"),
            tr("Save"),
            [](const AppModel& model) { return suggestedCollectionName(model.filter()); },
            tr("The collection keeps these filters and this sort, and updates as stations change."),
            [](const std::string& name, AppModel& model) { model.saveCollection(name); }};
}

QString NameSheet::trimSpacesAndTabs(const QString& text) {
    // The space category holds more than the ordinary space, for example the no-break space
    // U+00A0.
    const auto blank = [](QChar c) { return c == u'\t' || c.category() == QChar::Separator_Space; };
    qsizetype begin = 0, end = text.size();
    while (begin < end && blank(text[begin])) ++begin;
    while (end > begin && blank(text[end - 1])) --end;
    // For "\t Jazz " begin stops at 2 and end at 6, so mid(2, 4) gives "Jazz". With only blanks
    // begin meets end and the result is empty.
    return text.mid(begin, end - begin);
}

NameSheet::NameSheet(const SheetKind& kind, AppModel& model, QWidget* parent)
    : QDialog(parent),
      kind_(kind),
      content_(content(kind)),
      model_(model),
      field_(new QLineEdit(this)),
      action_(new QPushButton(this)) {
    setObjectName(QStringLiteral("nameSheet"));
    setWindowTitle(content_.title);
    // Blocks the parent window while the sheet is open, but not unrelated windows of the program.
    setWindowModality(Qt::WindowModal);
    setAccessibleName(content_.title);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(12);
    column->setSizeConstraint(QLayout::SetFixedSize);

    auto* title = new QLabel(content_.title, this);
    title->setObjectName(QStringLiteral("nameTitle"));
    title->setTextFormat(Qt::PlainText);
    title->setFont(TextStyle::font(TextStyle::Style::headline));
    column->addWidget(title);

    field_->setObjectName(QStringLiteral("nameField"));
    field_->setPlaceholderText(content_.placeholder);
    field_->setAccessibleName(content_.placeholder);
    field_->setFixedWidth(fieldWidth);
    column->addWidget(field_);

    if (content_.note) {
        auto* note = new QLabel(*content_.note, this);
        note->setObjectName(QStringLiteral("nameNote"));
        note->setTextFormat(Qt::PlainText);
        note->setWordWrap(true);
        note->setFixedWidth(fieldWidth);
        note->setFont(TextStyle::font(TextStyle::Style::callout));
        QPalette secondary = note->palette();
        secondary.setColor(QPalette::WindowText, Style::fg(Style::Level::secondary, secondary));
        note->setPalette(secondary);
        column->addWidget(note);
    }

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new QPushButton(tr("Cancel"), this);
    cancel->setObjectName(QStringLiteral("nameCancel"));
    // Push buttons in a dialog are auto-default; left so, Cancel would become the default button
    // while focused and take Return.
    cancel->setAutoDefault(false);
    buttons->addWidget(cancel);
    action_->setObjectName(QStringLiteral("nameAction"));
    // A single & in a button's text marks a mnemonic, so it is doubled to appear as itself. The
    // accessible name takes the text unchanged.
    action_->setText(QString(content_.action).replace(u'&', QStringLiteral("&&")));
    action_->setAccessibleName(content_.action);
    action_->setDefault(true);
    buttons->addWidget(action_);
    column->addLayout(buttons);

    // Return reaches only the default button, so a name is committed once.
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(action_, &QPushButton::clicked, this, &NameSheet::confirm);
    connect(field_, &QLineEdit::textChanged, this,
            [this](const QString& text) { action_->setEnabled(!trimSpacesAndTabs(text).isEmpty()); });

    field_->setText(content_.initial(model_));
    // Setting an empty initial name changes nothing, so textChanged stays silent; without this
    // line the button would start enabled over an empty field.
    action_->setEnabled(!trimSpacesAndTabs(field_->text()).isEmpty());
    field_->setFocus();
}

// Replaces the stored kind and the commit function only; the title, the note and what the user has
// typed stay. If a new folder for station A is asked for again with station B, confirming creates
// it with B. The kind must therefore suit the words already shown.
void NameSheet::setKind(const SheetKind& kind) {
    kind_ = kind;
    content_.commit = content(kind).commit;
}

void NameSheet::confirm() {
    if (committed_ || trimSpacesAndTabs(field_->text()).isEmpty()) return;
    // Set before the commit runs, so a second call made during it returns at once. A blank name
    // returns earlier and leaves the sheet open for another try.
    committed_ = true;
    content_.commit(field_->text().toStdString(), model_);
    accept();
}

}  // namespace tolvane
