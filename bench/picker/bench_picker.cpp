// Milliseconds that the operator waits on the channel picker over a controller's longest list:
// 100,000 entries, with names of 156 bytes (about the longest that one reply line leaves room for)
// and of 1,024 bytes (the longest name a list may carry).
//  - Opening: the dialog built, filled with setKeyNamePairs, shown and painted for the first time.
//    Baseline: a bare QTableView over a minimal table model of the same rows, shown and painted.
//  - One keystroke in the filter, from the empty filter to one letter, until the table has been
//    painted again: a letter that no row holds (every cell is searched to its end) and one that
//    every row holds. Baseline: the same words looked for with a plain loop over the same texts
//    (QString::contains, case-insensitive, key or name), without a view.
// The contenders of each case run in alternating rounds, so that load from elsewhere on the
// machine falls on all of them; each figure is the median of the rounds with its spread, each
// ratio the median of the rounds' ratios.
//   bench_picker [rounds (7)]

#include "selectiondialog.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTableView>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

using Pairs = QList<QPair<QString, QString>>;

constexpr int entryCount = 100000;

// Names as a controller writes them, padded to the length asked for with real words; none
// holds the letter x, every one an e.
Pairs channelList(int nameBytes)
{
    static const QString words
        = QStringLiteral("temperature pressure speed torque power flow level voltage current ");
    Pairs pairs;
    pairs.reserve(entryCount);
    for (int i = 0; i < entryCount; ++i) {
        QString name = QStringLiteral("Channel %1 ").arg(i);
        while (name.size() < nameBytes)
            name += words;
        name.truncate(nameBytes);
        pairs.append({ QStringLiteral("k%1").arg(i, 6, 10, QLatin1Char('0')), name });
    }
    return pairs;
}

// Waits until the widget has been painted since the last reset; false when it never is.
class PaintWatch : public QObject
{
public:
    explicit PaintWatch(QWidget *widget) { widget->installEventFilter(this); }
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            painted = true;
        return false;
    }
    void reset() { painted = false; }
    bool wait()
    {
        QElapsedTimer timer;
        timer.start();
        while (!painted && timer.elapsed() < 60000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return painted;
    }

private:
    bool painted = false;
};

// The leanest table model that shows the same rows.
class PairModel : public QAbstractTableModel
{
public:
    explicit PairModel(const Pairs &rows) : pairs(rows) { }
    int rowCount(const QModelIndex &parent) const override
    {
        return parent.isValid() ? 0 : int(pairs.size());
    }
    int columnCount(const QModelIndex &parent) const override { return parent.isValid() ? 0 : 2; }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (role != Qt::DisplayRole)
            return {};
        const auto &pair = pairs.at(index.row());
        return index.column() == 0 ? pair.first : pair.second;
    }

private:
    const Pairs &pairs;
};

struct Failed
{
};

double elapsedMs(const QElapsedTimer &timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

void openAndPaint(QWidget &window, QWidget *painted)
{
    PaintWatch watch(painted);
    window.show();
    if (!watch.wait())
        throw Failed {};
}

double openPicker(const Pairs &pairs)
{
    QElapsedTimer timer;
    timer.start();
    {
        SelectionDialog dialog;
        dialog.setKeyNamePairs(pairs);
        openAndPaint(dialog, dialog.findChild<QTableView *>()->viewport());
    }
    return elapsedMs(timer);
}

double openBareView(const Pairs &pairs)
{
    QElapsedTimer timer;
    timer.start();
    {
        PairModel model(pairs);
        QTableView view;
        view.setModel(&model);
        view.resize(800, 600);
        openAndPaint(view, view.viewport());
    }
    return elapsedMs(timer);
}

void type(QWidget *widget, QChar letter)
{
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, letter);
    QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, letter);
    QApplication::sendEvent(widget, &press);
    QApplication::sendEvent(widget, &release);
}

// The picker opened and painted (not timed), then one letter typed until the table is painted.
double keystrokeInPicker(const Pairs &pairs, QChar letter, qsizetype expectedRows)
{
    SelectionDialog dialog;
    dialog.setKeyNamePairs(pairs);
    auto *table = dialog.findChild<QTableView *>();
    auto *filter = dialog.findChild<QLineEdit *>();
    openAndPaint(dialog, table->viewport());
    PaintWatch watch(table->viewport());
    QElapsedTimer timer;
    timer.start();
    type(filter, letter);
    if (!watch.wait())
        throw Failed {};
    const double ms = elapsedMs(timer);
    if (table->model()->rowCount() != expectedRows || filter->text() != QString(letter))
        throw Failed {};
    return ms;
}

qsizetype plainMatches(const Pairs &pairs, const QStringList &words)
{
    qsizetype visible = 0;
    for (const auto &pair : pairs) {
        const auto holdsAll = [&words](const QString &text) {
            return std::all_of(words.cbegin(), words.cend(), [&text](const QString &word) {
                return text.contains(word, Qt::CaseInsensitive);
            });
        };
        if (holdsAll(pair.first) || holdsAll(pair.second))
            ++visible;
    }
    return visible;
}

double keystrokeInLoop(const Pairs &pairs, QChar letter, qsizetype expectedRows)
{
    QElapsedTimer timer;
    timer.start();
    const qsizetype visible = plainMatches(pairs, { QString(letter) });
    const double ms = elapsedMs(timer);
    if (visible != expectedRows)
        throw Failed {};
    return ms;
}

struct Figure
{
    double median, lowerQuartile, upperQuartile, lowest, highest;
};

Figure figureOf(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    const double median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    return { median, values[n / 4], values[(3 * n) / 4], values.front(), values.back() };
}

void printFigure(const char *label, const std::vector<double> &values)
{
    const Figure f = figureOf(values);
    std::printf("  %-46s median %9.2f  quartiles %9.2f-%9.2f  range %9.2f-%9.2f\n", label, f.median,
                f.lowerQuartile, f.upperQuartile, f.lowest, f.highest);
}

// Runs both contenders rounds times, in alternating order, and prints their figures and ratio.
template<typename Client, typename Baseline>
void compare(int rounds, const char *clientName, Client client, const char *baselineName,
             Baseline baseline)
{
    std::vector<double> clientMs, baselineMs, ratio;
    for (int round = 0; round < rounds; ++round) {
        double c = 0, b = 0;
        if (round % 2) {
            b = baseline();
            c = client();
        } else {
            c = client();
            b = baseline();
        }
        clientMs.push_back(c);
        baselineMs.push_back(b);
        ratio.push_back(c / b);
    }
    printFigure(clientName, clientMs);
    printFigure(baselineName, baselineMs);
    printFigure("ratio picker / baseline (per round)", ratio);
}

// The offscreen platform says for every window shown that it cannot pass size hints on.
void dropSizeHintNotes(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (!message.contains(QLatin1String("propagateSizeHints")))
        std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
}

} // namespace

int main(int argc, char *argv[])
{
    qInstallMessageHandler(dropSizeHintNotes);
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 7;
    std::printf("%d rounds, milliseconds, %d entries:\n", rounds, entryCount);
    try {
        for (const int nameBytes : { 156, 1024 }) {
            const Pairs pairs = channelList(nameBytes);
            std::printf("names of %d bytes, opened and painted:\n", nameBytes);
            compare(
                rounds, "picker: setKeyNamePairs + show + paint", [&] { return openPicker(pairs); },
                "baseline: bare QTableView + table model", [&] { return openBareView(pairs); });
            const struct
            {
                QChar letter;
                qsizetype rows;
                const char *what;
            } keystrokes[] = { { QLatin1Char('x'), 0, "a letter no row holds" },
                               { QLatin1Char('e'), entryCount, "a letter every row holds" } };
            for (const auto &keystroke : keystrokes) {
                std::printf("names of %d bytes, one keystroke, %s, until painted:\n", nameBytes,
                            keystroke.what);
                compare(
                    rounds, "picker: filter + repaint",
                    [&] { return keystrokeInPicker(pairs, keystroke.letter, keystroke.rows); },
                    "baseline: QString::contains loop, no view",
                    [&] { return keystrokeInLoop(pairs, keystroke.letter, keystroke.rows); });
            }
        }
    } catch (const Failed &) {
        std::fprintf(stderr, "a window was never painted, or the filter showed other rows\n");
        return 1;
    }
    return 0;
}
