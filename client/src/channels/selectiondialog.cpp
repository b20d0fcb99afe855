#include "selectiondialog.h"

#include "channelsetup.h"
#include "colourtable.h"
#include "displaylimits.h"

#include <QDialogButtonBox>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QRegularExpression>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>

namespace {
// Fills the rows anew while the proxy is detached from the model: rows appended under the proxy
// are filtered and announced to the table one by one, which freezes the window for a list of
// 100,000 channels. Once filled, the proxy takes the model back in one reset. The proxy meets the
// model at the first fill: each attachment makes and breaks some twenty connections.
class RowFill
{
public:
    RowFill(QStandardItemModel *rowModel, QSortFilterProxyModel *rowProxy)
        : model(rowModel), proxy(rowProxy)
    {
        if (proxy->sourceModel())
            proxy->setSourceModel(nullptr);
        model->removeRows(0, model->rowCount());
    }
    ~RowFill() { proxy->setSourceModel(model); }
    RowFill(const RowFill &) = delete;
    RowFill &operator=(const RowFill &) = delete;

    void append(const QString &key, const QString &name, const QBrush &background = QBrush())
    {
        auto *keyItem = new QStandardItem(key);
        auto *nameItem = new QStandardItem(name);
        if (background.style() != Qt::NoBrush) {
            keyItem->setBackground(background);
            nameItem->setBackground(background);
        }
        model->appendRow({ keyItem, nameItem });
    }

private:
    QStandardItemModel *model;
    QSortFilterProxyModel *proxy;
};
} // namespace

SelectionDialog::SelectionDialog(QWidget *parent, const QString &title) : QDialog(parent)
{
    proxyModel = new QSortFilterProxyModel(this);
    setSizeGripEnabled(true);
    setWindowTitle(title);

    auto *layout = new QVBoxLayout(this);
    auto *filterRow = new QHBoxLayout();
    filterEdit = new QLineEdit(this);
    filterEdit->setObjectName(QStringLiteral("filterEdit"));
    // Typing anywhere in the dialog goes to the filter; the filter steers the table.
    setFocusProxy(filterEdit);
    filterEdit->installEventFilter(this);
    filterEdit->setPlaceholderText(tr("Filter"));
    filterRow->addWidget(filterEdit);

    layout->addLayout(filterRow);
    tableView = new QTableView(this);
    tableView->setObjectName(QStringLiteral("tableView"));
    layout->addWidget(tableView);
    buttonBox = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttonBox->setObjectName(QStringLiteral("buttonBox"));
    layout->addWidget(buttonBox);

    // The proxy takes the model when the rows are first filled in.
    model = new QStandardItemModel(0, 2, this);
    proxyModel->setFilterCaseSensitivity(Qt::CaseInsensitive);
    proxyModel->setFilterKeyColumn(-1);

    tableView->setModel(proxyModel);
    tableView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tableView->verticalHeader()->hide();
    tableView->horizontalHeader()->hide();
    tableView->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // Sized from the first rows only: the texts are measured again at every change of the filter,
    // and a thousand names of a kilobyte each take long to measure.
    tableView->horizontalHeader()->setResizeContentsPrecision(Protocol::Limits::pickerMeasuredRows);
    tableView->horizontalHeader()->setStretchLastSection(true);
    tableView->setSelectionBehavior(QAbstractItemView::SelectRows);
    tableView->setSelectionMode(QAbstractItemView::SingleSelection);

    connect(buttonBox, &QDialogButtonBox::rejected, this, &SelectionDialog::reject);
    connect(buttonBox, &QDialogButtonBox::accepted, this, &SelectionDialog::slot_acceptDialog);
    connect(tableView, &QTableView::activated, this, &SelectionDialog::slot_activated);
    connect(filterEdit, &QLineEdit::textChanged, this, &SelectionDialog::slot_setFilter);

    resize(800, 600);
    filterEdit->setFocus(Qt::OtherFocusReason);
}

SelectionDialog::~SelectionDialog() = default;

void SelectionDialog::setKeyNamePairs(const QList<QPair<QString, QString>> &pairs)
{
    keyNamePairs = pairs;
    RowFill fill(model, proxyModel);
    for (const auto &pair : pairs)
        fill.append(pair.first, pair.second);
}

void SelectionDialog::setSetups(const QList<ChannelSetup *> &channelSetups)
{
    setups = channelSetups;
    RowFill fill(model, proxyModel);
    for (const ChannelSetup *setup : channelSetups)
        fill.append(setup->key, setup->displayName);
}

void SelectionDialog::setEntries(const QList<ChannelEntry *> &entries)
{
    allEntries = entries;
    slot_updateUnavailableChannelsVisibility(false);
    raise();
}

QString SelectionDialog::selectedKey() const
{
    const qsizetype row = selectedSourceRow();
    return row >= 0 && row < keyNamePairs.size() ? keyNamePairs.at(row).first : QString();
}

ChannelSetup *SelectionDialog::selectedSetup() const
{
    const qsizetype row = selectedSourceRow();
    return row >= 0 && row < setups.size() ? setups.at(row) : nullptr;
}

ChannelEntry *SelectionDialog::selectedEntry() const
{
    const qsizetype row = selectedSourceRow();
    return row >= 0 && row < visibleEntries.size() ? visibleEntries.at(row) : nullptr;
}

bool SelectionDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == filterEdit && event->type() == QEvent::KeyPress) {
        int step = 0;
        switch (static_cast<QKeyEvent *>(event)->key()) {
        case Qt::Key_Up:
            step = -1;
            break;
        case Qt::Key_Down:
            step = 1;
            break;
        case Qt::Key_PageUp:
            step = -5;
            break;
        case Qt::Key_PageDown:
            step = 5;
            break;
        default:
            return QDialog::eventFilter(watched, event);
        }
        const QModelIndex current = tableView->currentIndex();
        const int lastRow = proxyModel->rowCount(current.parent()) - 1;
        const int row = std::min(std::max(current.row() + step, 0), lastRow);
        const QModelIndex next = proxyModel->index(row, current.column(), current.parent());
        if (next.isValid())
            tableView->setCurrentIndex(next);
        return true;
    }
    if (watched == filterEdit && event->type() == QEvent::FocusIn) {
        // Coming back to the filter means a new search, unless the click placed the cursor.
        if (static_cast<QFocusEvent *>(event)->reason() != Qt::MouseFocusReason)
            filterEdit->selectAll();
    }
    return QDialog::eventFilter(watched, event);
}

void SelectionDialog::slot_acceptDialog()
{
    selectedIndex = tableView->currentIndex();
    if (selectedIndex.isValid())
        accept();
    else
        reject();
}

void SelectionDialog::slot_setFilter(QString pattern)
{
    // Every space-separated word becomes a look-ahead, so the words match in any order. The text
    // is taken as an expression on purpose: its special characters keep their meaning, and each
    // word is a group of its own, so that an alternative in it stays within the word. The
    // look-aheads are tried at the start of each line only: a look-ahead that holds further into
    // a line holds at its start too, and trying them at every offset costs the square of the
    // text's length.
    QString expression = QStringLiteral("(?m:^)(?=.*?(?:") + pattern + QStringLiteral("))");
    expression.replace(QStringLiteral(" "), QStringLiteral("))(?=.*?(?:"));
    const QRegularExpression filter(expression, QRegularExpression::CaseInsensitiveOption);
    if (filter.isValid()) {
        proxyModel->setFilterRegularExpression(filter);
        proxyModel->setFilterCaseSensitivity(Qt::CaseInsensitive);
        if (proxyModel->rowCount() > 0 && !tableView->currentIndex().isValid())
            tableView->setCurrentIndex(proxyModel->index(0, 0));
    } else {
        // A half-typed expression hides the rows until it is complete.
        proxyModel->setFilterRegularExpression(QString(42, QLatin1Char('x')));
    }
}

void SelectionDialog::slot_activated(QModelIndex index)
{
    selectedIndex = index;
    accept();
}

void SelectionDialog::slot_updateUnavailableChannelsVisibility(bool hideUnavailable)
{
    visibleEntries.clear();
    RowFill fill(model, proxyModel);
    const QBrush unavailableBrush(appColours.unavailableRowColour, Qt::SolidPattern);
    for (ChannelEntry *entry : std::as_const(allEntries)) {
        if (hideUnavailable && !entry->available)
            continue;
        visibleEntries.append(entry);
        fill.append(entry->setup->key, entry->setup->displayName,
                    entry->available ? QBrush() : unavailableBrush);
    }
}

qsizetype SelectionDialog::selectedSourceRow() const
{
    return proxyModel->mapToSource(selectedIndex).row();
}
