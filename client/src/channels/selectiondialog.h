#pragma once

#include <QDialog>
#include <QList>
#include <QModelIndex>
#include <QPair>
#include <QString>

class ChannelSetup;
class QDialogButtonBox;
class QLineEdit;
class QSortFilterProxyModel;
class QStandardItemModel;
class QTableView;

// A channel offered for selection; the caller owns it. Unavailable entries are shown greyed, or
// hidden on request.
struct ChannelEntry
{
    ChannelSetup *setup = nullptr;
    bool available = true;
};

// Modal picker of one item from key and name rows under a word filter: a row stays visible when
// its key or its name contains every typed word. The arrow and page keys move the current row
// while the typing focus stays in the filter field. Filled once, by one of the three set
// operations; afterwards the matching accessor gives the chosen item. The dialog only refers to
// the setups and entries it is given.
class SelectionDialog : public QDialog
{
    Q_OBJECT

public:
    explicit SelectionDialog(QWidget *parent = nullptr, const QString &title = tr("Select Item"));
    ~SelectionDialog() override;

    void setKeyNamePairs(const QList<QPair<QString, QString>> &pairs);
    void setSetups(const QList<ChannelSetup *> &setups);
    void setEntries(const QList<ChannelEntry *> &entries);

    // The chosen item; empty or null when nothing was chosen or the dialog was filled otherwise.
    QString selectedKey() const;
    ChannelSetup *selectedSetup() const;
    ChannelEntry *selectedEntry() const;

    bool eventFilter(QObject *watched, QEvent *event) override;

private slots:
    void slot_acceptDialog();
    void slot_setFilter(QString pattern);
    void slot_activated(QModelIndex index);
    void slot_updateUnavailableChannelsVisibility(bool hideUnavailable);

private:
    qsizetype selectedSourceRow() const;

    QLineEdit *filterEdit = nullptr;
    QTableView *tableView = nullptr;
    QDialogButtonBox *buttonBox = nullptr;
    QStandardItemModel *model = nullptr;
    QList<ChannelEntry *> allEntries;
    QList<ChannelEntry *> visibleEntries;
    QList<ChannelSetup *> setups;
    QList<QPair<QString, QString>> keyNamePairs;
    QModelIndex selectedIndex;
    QSortFilterProxyModel *proxyModel = nullptr;
};
