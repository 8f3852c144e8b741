#pragma once

#include <QString>
#include <QWidget>

#include <cstdint>
#include <string>
#include <vector>

#include "kit/query/StationFilter.h"

class QLabel;
class QLineEdit;
class QListView;
class QPushButton;
class QStandardItemModel;

namespace tolvane {

// A small searchable checklist of one facet's values with their station counts. The chosen
// values belong to the owner: the picker shows `selection` and reports the user's changes through
// selectionEdited(); only its search text is its own.
class FacetPicker : public QWidget {
    Q_OBJECT

public:
    struct Value {
        std::string value;  // what the selection holds
        QString label;      // what the user reads
        int64_t count = 0;

        friend bool operator==(const Value&, const Value&) = default;
    };

    static constexpr int listHeight = 110;

    // `title` is already translated; it heads the picker and names it in the search prompt.
    explicit FacetPicker(const QString& title, QWidget* parent = nullptr);

    // The chosen values first, in `values` order whatever the query; then the others that the
    // query (trimmed of spaces and tabs, folded) finds in their folded label or value.
    static std::vector<Value> visibleValues(const std::vector<Value>& values, const TextSet& selection,
                                            const QString& query);

    void setValues(std::vector<Value> values);
    void setSelection(TextSet selection);
    const TextSet& selection() const { return selection_; }
    QString query() const;
    // The rows shown, in order.
    const std::vector<Value>& visible() const { return visible_; }

signals:
    // The user chose the values of `selection`.
    void selectionEdited(const tolvane::TextSet& selection);

protected:
    void changeEvent(QEvent* event) override;

private:
    void rebuild();
    // A change made from inside the list's own click waits for the click to end.
    void rebuildSoon();
    void toggle(const std::string& value, bool on);
    void applyLinkColour();

    QString title_;
    std::vector<Value> values_;
    TextSet selection_;
    std::vector<Value> visible_;
    QLabel* heading_;
    QPushButton* any_;
    QLineEdit* query_;
    QListView* list_;
    QStandardItemModel* rows_;
    bool filling_ = false;
    bool inToggle_ = false;
    bool rebuildQueued_ = false;
};

}  // namespace tolvane
