#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <QtGlobal>

// Counts each distinct debug line written while it lives, and keeps them off the log (a burst of
// refused replies writes thousands); other messages go on as before. Header only, like the
// other message handlers of the suites.
class DebugLineTally
{
public:
    DebugLineTally()
    {
        current = this;
        previous = qInstallMessageHandler(&DebugLineTally::handler);
    }
    ~DebugLineTally()
    {
        qInstallMessageHandler(previous);
        current = nullptr;
    }
    DebugLineTally(const DebugLineTally &) = delete;
    DebugLineTally &operator=(const DebugLineTally &) = delete;

    // How often this line was written.
    int count(const QString &line) const { return counts.value(line); }

    // Every line as "count x line", in the order first written.
    QStringList tally() const
    {
        QStringList lines;
        for (const QString &line : order)
            lines.append(QStringLiteral("%1 x %2").arg(QString::number(counts.value(line)), line));
        return lines;
    }

private:
    static void handler(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        if (type == QtDebugMsg && current) {
            if (!current->counts.contains(message))
                current->order.append(message);
            ++current->counts[message];
            return;
        }
        if (current && current->previous)
            current->previous(type, context, message);
    }

    static inline DebugLineTally *current = nullptr;
    QtMessageHandler previous = nullptr;
    QHash<QString, int> counts;
    QStringList order;
};
