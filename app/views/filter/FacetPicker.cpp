/*
 * Shows one facet's values as a checklist with a search field and reports each change the user
 * makes without adopting it. A flipped row reaches toggle(), which emits the wanted selection; the
 * owner answers with setSelection(), and only then does the picker's own state change. Values,
 * selection and search text meet in visibleValues(), whose result rebuild() puts into the item
 * model. Two flags keep this loop in order: filling_ mutes the picker's own writes to the rows,
 * and inToggle_ puts off a rebuild asked for during a click.
 */
#include "app/views/filter/FacetPicker.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include "app/views/toolkit/Style.h"
#include "app/views/toolkit/Tint.h"
#include "kit/base/Text.h"

namespace tolvane {

namespace {

// Each row carries the text for the selection and the count to draw, apart from its visible label.
constexpr int valueRole = Qt::UserRole + 1;
constexpr int countRole = Qt::UserRole + 2;
constexpr int countGap = 8;

// A checkbox row with the count at its right edge; a click anywhere on the row flips the box.
class FacetRowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        // The base class paints box and label in a narrowed rectangle, so a long label is elided
        // before it meets the count. With a right edge at 200 and a count 30 wide, the label ends
        // at 162 and the count covers about 166 to 196.
        const QString count = index.data(countRole).toString();
        const int countWidth = option.fontMetrics.horizontalAdvance(count);
        QStyleOptionViewItem row = option;
        row.rect.setRight(option.rect.right() - countWidth - countGap);
        row.state &= ~QStyle::State_HasFocus;
        QStyledItemDelegate::paint(painter, row, index);
        painter->save();
        painter->setPen(Style::fg(Style::Level::secondary, option.palette));
        painter->drawText(option.rect.adjusted(0, 0, -4, 0), Qt::AlignRight | Qt::AlignVCenter, count);
        painter->restore();
    }

    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override {
        switch (event->type()) {
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonDblClick:
                // The press is only consumed here; the flip waits for the release, so a press
                // dragged off the row changes nothing.
                return static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton;
            case QEvent::MouseButtonRelease: {
                const auto* mouse = static_cast<QMouseEvent*>(event);
                if (mouse->button() != Qt::LeftButton || !option.rect.contains(mouse->position().toPoint()))
                    return false;
                const bool on = index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
                // Writing the check state makes the item model emit itemChanged, which is what
                // leads to toggle().
                return model->setData(index, on ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
            }
            default:
                return QStyledItemDelegate::editorEvent(event, model, option, index);
        }
    }
};

// Narrower than QString::trimmed(), which also strips other whitespace. A text of nothing but
// blanks leaves start equal to end and gives an empty string.
QString trimmedOfSpacesAndTabs(const QString& s) {
    qsizetype start = 0, end = s.size();
    const auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
    while (start < end && blank(s[start])) ++start;
    while (end > start && blank(s[end - 1])) --end;
    return s.mid(start, end - start);
}

}  // namespace

FacetPicker::FacetPicker(const QString& title, QWidget* parent)
    : QWidget(parent),
      title_(title),
      heading_(new QLabel(title, this)),
      any_(new QPushButton(tr("Any"), this)),
      query_(new QLineEdit(this)),
      list_(new QListView(this)),
      rows_(new QStandardItemModel(this)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);

    auto* headingRow = new QHBoxLayout;
    heading_->setTextFormat(Qt::PlainText);
    headingRow->addWidget(heading_);
    headingRow->addStretch(1);
    any_->setObjectName(QStringLiteral("facetAny"));
    any_->setFlat(true);
    any_->setCursor(Qt::PointingHandCursor);
    any_->setAccessibleDescription(tr("Clears the chosen values of %1").arg(title));
    headingRow->addWidget(any_);
    column->addLayout(headingRow);

    query_->setObjectName(QStringLiteral("facetQuery"));
    query_->setPlaceholderText(tr("Find %1").arg(title.toLower()));
    query_->setAccessibleName(query_->placeholderText());
    query_->setClearButtonEnabled(false);
    column->addWidget(query_);

    list_->setObjectName(QStringLiteral("facetList"));
    list_->setAccessibleName(title);
    list_->setModel(rows_);
    list_->setItemDelegate(new FacetRowDelegate(list_));
    list_->setSelectionMode(QAbstractItemView::NoSelection);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->setUniformItemSizes(true);
    list_->setTextElideMode(Qt::ElideRight);
    list_->setSpacing(1);
    list_->setFixedHeight(listHeight);
    list_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    column->addWidget(list_);

    // Goes straight to the owner rather than through toggle(): no row is inside a click here, so
    // the rebuild may follow at once.
    connect(any_, &QPushButton::clicked, this, [this] { emit selectionEdited({}); });
    connect(query_, &QLineEdit::textChanged, this, [this] { rebuild(); });
    connect(rows_, &QStandardItemModel::itemChanged, this, [this](QStandardItem* item) {
        // rebuild() sets check states too, and those writes must not be reported as the user's
        // choice.
        if (filling_) return;
        toggle(item->data(valueRole).toString().toStdString(), item->checkState() == Qt::Checked);
    });
    applyLinkColour();
    rebuild();
}

// With rock, jazz and classic rock, jazz chosen and the query "rock", the result is jazz, rock,
// classic rock. A chosen value that `values` lacks gets no row, yet it stays in the selection.
std::vector<FacetPicker::Value> FacetPicker::visibleValues(const std::vector<Value>& values,
                                                           const TextSet& selection, const QString& query) {
    const std::string q = Search::fold(trimmedOfSpacesAndTabs(query).toStdString());
    std::vector<Value> chosen, others;
    for (const Value& v : values) {
        if (selection.count(v.value)) {
            chosen.push_back(v);
        } else if (q.empty() || Search::fold(v.label.toStdString()).find(q) != std::string::npos ||
                   Search::fold(v.value).find(q) != std::string::npos) {
            others.push_back(v);
        }
    }
    chosen.insert(chosen.end(), others.begin(), others.end());
    return chosen;
}

void FacetPicker::setValues(std::vector<Value> values) {
    if (values == values_) return;
    values_ = std::move(values);
    rebuildSoon();
}

// An equal selection ends here, so an owner may hand back what it was just told without causing
// work.
void FacetPicker::setSelection(TextSet selection) {
    if (sameTexts(selection, selection_)) return;
    selection_ = std::move(selection);
    rebuildSoon();
}

QString FacetPicker::query() const {
    return query_->text();
}

// Works on a copy: selection_ keeps the old state until the owner calls setSelection(). The flag
// covers the emit because that call usually comes back from within it.
void FacetPicker::toggle(const std::string& value, bool on) {
    TextSet next = selection_;
    if (on)
        next.insert(value);
    else
        next.erase(value);
    inToggle_ = true;
    emit selectionEdited(next);
    inToggle_ = false;
}

void FacetPicker::rebuildSoon() {
    if (!inToggle_) {
        rebuild();
        return;
    }
    // The list is still inside the click that flipped the row; its rows must outlive it.
    if (rebuildQueued_) return;
    // Several changes within one click share a single rebuild. Until it runs, selection() already
    // gives the new values while visible() still gives the old rows. Being bound to this object,
    // the call is dropped if the picker is destroyed first.
    rebuildQueued_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            rebuildQueued_ = false;
            rebuild();
        },
        Qt::QueuedConnection);
}

void FacetPicker::rebuild() {
    any_->setVisible(!selection_.empty());
    std::vector<Value> visible = visibleValues(values_, selection_, query_->text());
    // Equal rows are kept and only their boxes updated. With rock, jazz, pop and nothing chosen,
    // choosing rock leaves the order alone, while choosing jazz moves it to the top and makes the
    // rows anew.
    const bool sameRows =
        visible.size() == visible_.size() && std::equal(visible.begin(), visible.end(), visible_.begin());
    visible_ = std::move(visible);
    filling_ = true;
    if (!sameRows) {
        rows_->clear();
        for (const Value& v : visible_) {
            auto* item = new QStandardItem(v.label);
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
            item->setData(QString::fromStdString(v.value), valueRole);
            item->setData(QString::number(v.count), countRole);
            // The count is drawn beside the label; assistive technology reads both.
            item->setData(QStringLiteral("%1, %2").arg(v.label, QString::number(v.count)),
                          Qt::AccessibleTextRole);
            item->setToolTip(v.label.toHtmlEscaped());
            item->setCheckState(Qt::Unchecked);
            rows_->appendRow(item);
        }
    }
    // Relies on row r showing visible_[r], which holds because the rows are remade whenever that
    // list changes. It runs for kept rows as well, since the selection can change without the
    // order.
    for (int r = 0; r < rows_->rowCount(); ++r) {
        QStandardItem* item = rows_->item(r);
        const Qt::CheckState state =
            selection_.count(visible_[size_t(r)].value) ? Qt::Checked : Qt::Unchecked;
        if (item->checkState() != state) item->setCheckState(state);
    }
    filling_ = false;
}

void FacetPicker::applyLinkColour() {
    QPalette link = palette();
    link.setColor(QPalette::ButtonText, Tint::color());
    any_->setPalette(link);
}

void FacetPicker::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The palette is set on the button, not on the picker, so this does not call itself again.
    if (event->type() == QEvent::PaletteChange) applyLinkColour();
}

}  // namespace tolvane
