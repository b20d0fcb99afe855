/*
 * Runs one client connection: socket bytes pass through a LineFramer into lines, each line is sent
 * by its first word to a handler that drives the shared BenchModel or answers from the channel
 * catalogue, and replies go back one line each. Input is handled in bounded turns that queue
 * themselves behind other events, so one busy connection cannot hold up the rest. Until a PASSWD
 * line carries the right digest, known commands are only logged, and the shared login guard may
 * leave digests unchecked. Buffer sizes are reported to a shared ledger after reads and writes.
 * finish() runs once the peer has closed and no turn is pending, releasing held outputs and
 * emitting signal_finished.
 */
#include "session.h"

#include "benchmodel.h"
#include "benchunits.h"
#include "bufferledger.h"
#include "channelcatalogue.h"
#include "consolelog.h"
#include "linecodec.h"
#include "loginguard.h"
#include "outputlabels.h"
#include "simlimits.h"

#include <QHostAddress>
#include <QTcpSocket>
#include <algorithm>
#include <optional>

namespace {

using BenchUnits::rpm;

// Polls are summarised in one notice per period: the 10000 ms here shows as 10 s in the notice.
constexpr qint64 pollSummaryMilliseconds = 10000;

// Compares in time that does not depend on where the first difference is.
bool sameDigest(const QByteArray &a, const QByteArray &b)
{
    // Only the loop's length depends on the input; every byte pair is XORed into one accumulator
    // with no early exit.
    if (a.size() != b.size())
        return false;
    unsigned char difference = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    return difference == 0;
}

// A plain non-negative decimal number (toInt also takes signs and surrounding blanks).
std::optional<int> decimalIndex(const QByteArray &word)
{
    // At most six digits keeps the value below a million, so toInt cannot overflow; an empty word,
    // a sign or a blank gives nothing.
    if (word.isEmpty() || word.size() > 6
        || !std::all_of(word.begin(), word.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    return word.toInt();
}

QString setpointText(Setpoint which, double value)
{
    switch (which) {
    case Setpoint::Torque:
        return QStringLiteral("torque setpoint %1 Nm").arg(value, 0, 'f', 1);
    case Setpoint::Speed:
        // Speed values are held in the bench's own unit; dividing by rpm gives revolutions per
        // minute for the log.
        return QStringLiteral("speed setpoint %1 RPM").arg(value / rpm, 0, 'f', 0);
    case Setpoint::Acceleration:
        return QStringLiteral("acceleration setpoint %1 RPM/s").arg(value / rpm, 0, 'f', 0);
    }
    return {};
}

RunMode modeOf(Setpoint which)
{
    switch (which) {
    case Setpoint::Torque:
        return RunMode::Torque;
    case Setpoint::Speed:
        return RunMode::Speed;
    case Setpoint::Acceleration:
        return RunMode::Acceleration;
    }
    return RunMode::BrakeOff;
}

QString runSummaryText(const RunSummary &run)
{
    // Power is divided by 1000 for kW and energy by 3.6e6, the number of joules in a kWh, for kWh.
    return QStringLiteral("%1 s, peak %2 RPM, peak %3 Nm, peak %4 kW, energy %5 kWh")
        .arg(QString::number(run.seconds, 'f', 1), QString::number(run.peakSpeed / rpm, 'f', 0),
             QString::number(run.peakTorque, 'f', 1), QString::number(run.peakPower / 1000, 'f', 2),
             QString::number(run.energy / 3.6e6, 'f', 3));
}

} // namespace

Session::Session(QTcpSocket *connection, int id, const SessionContext &shared, QObject *parent)
    : QObject(parent),
      socket(connection),
      peer(connection->peerAddress()),
      context(shared),
      sessionLog(shared.beforeLoginLogBudget, shared.afterLoginLogBudget, shared.noticeLogBudget,
                 id, shared.verbose)
{
    // With the session as parent, the socket is deleted with it; the read buffer bound limits how
    // far Qt reads ahead while turns are pending.
    socket->setParent(this);
    socket->setReadBufferSize(SimLimits::readChunkBytes);
    connect(socket, &QTcpSocket::readyRead, this, &Session::slot_readyRead);
    connect(socket, &QTcpSocket::disconnected, this, &Session::slot_disconnected);
    // Each write that leaves the socket lowers bytesToWrite, so the holdings are reported again.
    connect(socket, &QTcpSocket::bytesWritten, this, &Session::reportHoldings);
    loginTimer.setSingleShot(true);
    loginTimer.setTimerType(Qt::PreciseTimer); // a coarse one may end the time 5 % early
    loginTimer.setInterval(SimLimits::loginMilliseconds);
    connect(&loginTimer, &QTimer::timeout, this, &Session::slot_loginOverdue);
    // The login time runs from the greeting; if it ends before a correct PASSWD, the connection is
    // closed.
    loginTimer.start();
    log(QStringLiteral("connected from %1:%2")
            .arg(peer.toString(), QString::number(socket->peerPort())));
    reply("HELLO controller-sim");
}

Session::~Session()
{
    // The ledger entry is removed here as well, in case finish() never ran; releasing the held
    // outputs keeps a key pressed on this connection from staying on the bench.
    context.bufferLedger->remove(this);
    releaseHeldOutputs();
}

void Session::slot_readyRead()
{
    if (turnScheduled)
        reportHoldings(); // the socket has read ahead; the turn to come takes it
    else
        takeTurn();
}

void Session::takeTurn()
{
    // A turn handles at most linesPerTurn lines or turnNanoseconds of time and then queues the
    // rest; reading turning false, as closeConnection does, stops the loop.
    turnScheduled = false;
    QElapsedTimer clock;
    clock.start();
    int lines = 0;
    while (reading) {
        if (lines >= SimLimits::linesPerTurn
            || clock.nsecsElapsed() >= SimLimits::turnNanoseconds) {
            scheduleTurn();
            break;
        }
        if (const std::optional<QByteArray> line = framer.takeLine()) {
            handleLine(*line);
            ++lines;
            continue;
        }
        // Checked only once no complete line is left, so the bound applies to one unfinished line,
        // not to a burst of complete lines.
        if (framer.pendingBytes() > SimLimits::pendingLineBytes) {
            sessionLog.writeNotice(
                QStringLiteral("more than %1 bytes without a line feed; closing the connection")
                    .arg(SimLimits::pendingLineBytes));
            closeConnection(false);
            break;
        }
        if (socket->bytesAvailable() == 0)
            break; // all handled: the next readyRead starts the next turn
        // Reading only when the framer has no complete line keeps it to one unfinished line plus
        // at most one read chunk.
        framer.append(socket->readAll());
    }
    // A peer that closed while its input was still being handled is finished after its last turn;
    // otherwise the new buffer sizes go to the ledger.
    if (peerClosed && !turnScheduled)
        finish();
    else
        reportHoldings();
}

void Session::scheduleTurn()
{
    // Behind every event already waiting, so that each connection with input gets one turn
    // before this one gets the next.
    if (turnScheduled)
        return;
    turnScheduled = true;
    QMetaObject::invokeMethod(this, &Session::takeTurn, Qt::QueuedConnection);
}

void Session::reportHoldings()
{
    // Once closeConnection or finish has taken the session out of the ledger, no further report is
    // made.
    if (finished || !reading)
        return;
    context.bufferLedger->report(
        this, framer.heldBytes() + socket->bytesAvailable() + socket->bytesToWrite());
}

void Session::dropForBufferTotal(qint64 heldBytes, qint64 totalBytes)
{
    sessionLog.writeNotice(QStringLiteral("holding %1 bytes, the most of all connections, while "
                                          "they hold %2 bytes together (at most %3); closing the "
                                          "connection")
                               .arg(QString::number(heldBytes), QString::number(totalBytes),
                                    QString::number(SimLimits::bufferedBytesTotal)));
    closeConnection(false);
}

void Session::closeConnection(bool sendRepliesFirst)
{
    // Nothing more of the peer's is handled, whether or not it has closed already.
    reading = false;
    // With sendRepliesFirst and a live connection, disconnectFromHost lets queued replies go out
    // before closing; abort drops them at once.
    context.bufferLedger->remove(this);
    if (sendRepliesFirst && socket->state() == QAbstractSocket::ConnectedState)
        socket->disconnectFromHost();
    else
        socket->abort();
    // When the peer's close was already seen, no later disconnected signal would finish the
    // session, so it is finished here.
    if (peerClosed && !turnScheduled)
        finish();
}

void Session::slot_disconnected()
{
    peerClosed = true;
    // What the peer sent before it left is handled in turns like the rest: a console may send
    // its last commands and close at once.
    if (reading && (framer.pendingBytes() > 0 || socket->bytesAvailable() > 0)) {
        scheduleTurn();
        return;
    }
    finish();
}

void Session::finish()
{
    // finish is reached from slot_disconnected, the end of a turn and closeConnection; the flag
    // makes every call after the first do nothing.
    if (finished)
        return;
    finished = true;
    reading = false;
    loginTimer.stop();
    context.bufferLedger->remove(this);
    // The polls counted so far are written before the last line, so none go unreported.
    flushPollSummary();
    releaseHeldOutputs();
    sessionLog.writeLast(QStringLiteral("disconnected"));
    emit signal_finished();
}

void Session::slot_loginOverdue()
{
    // A session already logged in or closed when the timer fires is left alone.
    if (loggedIn || !reading)
        return;
    sessionLog.writeNotice(QStringLiteral("not logged in within %1 s; closing the connection")
                               .arg(QString::number(SimLimits::loginMilliseconds / 1000)));
    closeConnection(false);
}

bool Session::isOpen() const
{
    return socket->state() == QAbstractSocket::ConnectedState;
}

Session::Handler Session::handlerFor(const QByteArray &name)
{
    // Names are compared whole, so "CHANNEL" and "CHANNEL-SETUP" never match each other; the ten
    // entries are searched in order.
    static const QList<QPair<QByteArray, Handler>> handlers = {
        { "START-STOP", &Session::handleStartStop },
        { "SET", &Session::handleSetMode },
        { "STEP", &Session::handleStep },
        { "KEY", &Session::handleKey },
        { "ANALYZE", &Session::handleAnalyze },
        { "TAB", &Session::handleTab },
        { "OUTPUT-LABEL", &Session::handleOutputLabel },
        { "LIST-CHANNELS", &Session::handleListChannels },
        { "CHANNEL-SETUP", &Session::handleChannelSetup },
        { "CHANNEL", &Session::handleChannel },
    };
    for (const auto &entry : handlers) {
        if (entry.first == name)
            return entry.second;
    }
    return nullptr;
}

void Session::handleLine(const QByteArray &line)
{
    // A bare "PASSWD" is taken as a login attempt too, so it counts as a wrong password rather
    // than an unknown command.
    if (line.startsWith("PASSWD ") || line == "PASSWD") {
        captionSecondLine.clear();
        handlePasswd(line);
        if (loggedIn)
            loginTimer.stop();
        else if (!loginTimer.isActive())
            loginTimer.start(); // a console that logged in and then sent a wrong one
        return;
    }
    // A console may send an output's whole two-line caption; its label line is no command.
    if (!captionSecondLine.isEmpty() && line == captionSecondLine) {
        log(QStringLiteral("(second caption line %1 of the KEY line before)")
                .arg(LineCodec::quoted(QString::fromUtf8(line))));
        captionSecondLine.clear();
        return;
    }
    // Any other line forgets the label, so a label line is skipped only right after its KEY line.
    captionSecondLine.clear();

    const Words words = LineCodec::splitWords(line);
    // The first word alone picks the handler; the whole line goes along too, so a handler can read
    // text beyond the words, as KEY does for its caption.
    const Handler handler = handlerFor(words.first());
    if (!handler) {
        log(QStringLiteral("unknown command: %1").arg(LineCodec::printable(line)));
        return;
    }
    if (!loggedIn) {
        // Before login a console's channel polls would fill the log, so only the first ignored
        // poll is logged, with a note, while other ignored commands are logged each time.
        const bool poll = handler == &Session::handleChannel;
        if (!poll || !pollBeforeLoginLogged)
            log(QStringLiteral("ignored before login: %1%2")
                    .arg(LineCodec::printable(line),
                         poll ? QStringLiteral(" (further polls before login not logged)")
                              : QString()));
        pollBeforeLoginLogged = pollBeforeLoginLogged || poll;
        return;
    }
    (this->*handler)(line, words);
}

void Session::handlePasswd(const QByteArray &line)
{
    // Every PASSWD logs the session out first, so a refused or unchecked digest after a good one
    // leaves the session logged out.
    loggedIn = false;
    sessionLog.setLoggedIn(false);
    // While the address is locked out the digest is neither compared nor recorded in the guard, so
    // the lock-out does not grow; only this connection's refusal count rises.
    if (context.loginGuard->lockedFor(peer) > 0) {
        // Not checked, so it tells a guesser nothing; a console shows it as a refusal.
        log(QStringLiteral("PASSWD not checked: too many wrong passwords from %1")
                .arg(peer.toString()));
        refusePasswd("PASSWD LOCKED");
        return;
    }
    // Exactly "PASSWD " plus 32 bytes; any other length is refused without comparing.
    const bool wellFormed = line.size() == LineFramer::passwdLineSize;
    loggedIn = wellFormed && sameDigest(line.mid(7), context.passwordDigest);
    sessionLog.setLoggedIn(loggedIn);
    if (loggedIn) {
        context.loginGuard->recordSuccess(peer);
        log(QStringLiteral("PASSWD accepted"));
        reply("PASSWD OK");
        return;
    }
    // A refused digest counts against the address whether well-formed or not; any lock-out it
    // starts is reported with the refusal.
    const LoginGuard::Failure failure = context.loginGuard->recordFailure(peer);
    if (failure.forgotten)
        log(QStringLiteral("wrong passwords from %1 forgotten: %2 addresses are remembered")
                .arg(failure.forgotten->toString(), QString::number(SimLimits::guardedAddresses)));
    // The lock-out is shown in seconds, so 1500 ms reads as "not checked for 1.5 s".
    log((wellFormed ? QStringLiteral("PASSWD refused")
                    : QStringLiteral("PASSWD refused (not a 32-byte digest)"))
        + (failure.lockoutMilliseconds > 0
               ? QStringLiteral("; digests from %1 are not checked for %2 s")
                     .arg(peer.toString(),
                          QString::number(double(failure.lockoutMilliseconds) / 1000.0))
               : QString()));
    refusePasswd("PASSWD WRONG");
}

void Session::refusePasswd(const QByteArray &answer)
{
    reply(answer);
    // A console sends one digest per greeting; many refused ones are someone guessing.
    if (++wrongPasswords >= SimLimits::wrongPasswords) {
        sessionLog.writeNotice(
            QStringLiteral("%1 wrong passwords; closing the connection").arg(wrongPasswords));
        closeConnection(true); // the last refusal still goes out
    }
}

void Session::handleStartStop(const QByteArray &, const Words &)
{
    BenchModel &bench = *context.bench;
    if (bench.toggleRun()) {
        log(QStringLiteral("START-STOP: run started in %1 mode").arg(runModeName(bench.mode())));
    } else {
        log(QStringLiteral("START-STOP: run stopped after %1 s")
                .arg(bench.currentRun().seconds, 0, 'f', 1));
    }
}

void Session::handleSetMode(const QByteArray &line, const Words &words)
{
    // Only "SET MODE" and a mode word are accepted; any further words are ignored.
    const std::optional<RunMode> mode
        = words.size() >= 3 && words.at(1) == "MODE" ? runModeFromWord(words.at(2)) : std::nullopt;
    if (!mode) {
        logMalformed(line);
        return;
    }
    context.bench->setMode(*mode);
    log(QStringLiteral("SET MODE %1: %2 mode")
            .arg(QString::fromLatin1(words.at(2)), runModeName(*mode)));
}

void Session::handleStep(const QByteArray &line, const Words &words)
{
    const std::optional<Setpoint> which
        = words.size() >= 3 ? setpointFromWord(words.at(1)) : std::nullopt;
    const std::optional<StepDirection> direction
        = words.size() >= 3 ? stepDirectionFromWord(words.at(2)) : std::nullopt;
    if (!which || !direction) {
        logMalformed(line);
        return;
    }
    const double value = context.bench->step(*which, *direction);
    // The step is applied in any mode; the note says when the stepped setpoint is not the one the
    // current mode uses.
    const QString note = context.bench->mode() == modeOf(*which)
        ? QString()
        : QStringLiteral(" (takes effect in %1 mode)").arg(runModeName(modeOf(*which)));
    log(QStringLiteral("STEP %1 %2: %3%4")
            .arg(QString::fromLatin1(words.at(1)), QString::fromLatin1(words.at(2)),
                 setpointText(*which, value), note));
}

void Session::handleKey(const QByteArray &line, const Words &words)
{
    const bool press = words.size() >= 3 && words.at(1) == "PRESS";
    const bool release = words.size() >= 3 && words.at(1) == "RELEASE";
    // The caption is what follows "KEY", the action word and one blank after each, so "KEY PRESS
    // F4" gives "F4" (10 bytes skipped).
    const QByteArray caption = line.mid(words.at(0).size() + 1 + words.value(1).size() + 1);
    const std::optional<int> index
        = press || release ? OutputLabels::indexFromCaption(caption) : std::nullopt;
    if (!index) {
        logMalformed(line);
        return;
    }
    // heldOutputs makes presses and releases count once per connection: a repeated press, or a
    // release of an output this connection did not press, never reaches the bench.
    if (press && !heldOutputs.contains(*index)) {
        heldOutputs.insert(*index);
        context.bench->pressOutput(*index);
    } else if (release && heldOutputs.remove(*index)) {
        context.bench->releaseOutput(*index);
    }
    const QString label = OutputLabels::label(*index);
    // The label is remembered so that, if the console's next line is that label, it is skipped
    // instead of taken as a command; outputs without a label leave nothing to skip.
    captionSecondLine = label.toUtf8();
    const auto bits = quint32(context.bench->value(BenchSignal::Outputs));
    // The output bits are shown with at least three hex digits, so 9 reads as 0x009.
    log(QStringLiteral("KEY %1 F%2%3: outputs now 0x%4")
            .arg(QString::fromLatin1(words.at(1)), QString::number(*index + 1),
                 label.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(label),
                 QStringLiteral("%1").arg(bits, 3, 16, QLatin1Char('0'))));
}

void Session::handleAnalyze(const QByteArray &, const Words &)
{
    const BenchModel &bench = *context.bench;
    // A run in progress is reported in preference to the last finished one.
    if (bench.isRunning())
        log(QStringLiteral("ANALYZE: run in progress, %1").arg(runSummaryText(bench.currentRun())));
    else if (const std::optional<RunSummary> last = bench.lastRun())
        log(QStringLiteral("ANALYZE: last run %1").arg(runSummaryText(*last)));
    else
        log(QStringLiteral("ANALYZE: no run yet"));
}

void Session::handleTab(const QByteArray &line, const Words &words)
{
    // TAB is only logged: it changes nothing on the bench and gets no reply.
    if (words.size() < 2 || (words.at(1) != "RUN" && words.at(1) != "ANALYZE")) {
        logMalformed(line);
        return;
    }
    log(QStringLiteral("TAB %1: the console shows its %2 page")
            .arg(QString::fromLatin1(words.at(1)),
                 words.at(1) == "RUN" ? QStringLiteral("run") : QStringLiteral("analysis")));
}

void Session::handleOutputLabel(const QByteArray &line, const Words &words)
{
    // Decimal only, so "03" gives index 3 but " 3" or "+3" is refused; an index of labelledCount
    // or more has no label and gets no reply.
    const std::optional<int> index = words.size() >= 2 ? decimalIndex(words.at(1)) : std::nullopt;
    if (!index || *index >= OutputLabels::labelledCount) {
        log(QStringLiteral("OUTPUT-LABEL: no labelled output %1, no reply")
                .arg(LineCodec::printable(line.mid(13))));
        return;
    }
    const QString label = OutputLabels::label(*index);
    // The label goes out percent-encoded, after the index, so that it forms one word of the reply.
    reply("OUTPUT-LABEL " + QByteArray::number(*index) + ' ' + LineCodec::percentEncode(label));
    log(QStringLiteral("OUTPUT-LABEL %1: %2")
            .arg(QString::number(*index), LineCodec::quoted(label)));
}

void Session::handleListChannels(const QByteArray &, const Words &)
{
    reply(context.catalogue->listReply());
    log(QStringLiteral("LIST-CHANNELS: %1 channels listed")
            .arg(context.catalogue->channels().size()));
}

void Session::handleChannelSetup(const QByteArray &line, const Words &words)
{
    if (words.size() < 2) {
        logMalformed(line);
        return;
    }
    const QString key = LineCodec::percentDecode(words.at(1));
    const ChannelDefinition *definition = context.catalogue->find(key);
    // An unknown key is only logged; the console gets no reply.
    if (!definition) {
        log(QStringLiteral("CHANNEL-SETUP %1: unknown channel, no reply")
                .arg(LineCodec::quoted(key)));
        return;
    }
    reply(context.catalogue->setupReply(*definition));
    log(QStringLiteral("CHANNEL-SETUP %1: setup sent").arg(LineCodec::quoted(key)));
}

void Session::handleChannel(const QByteArray &line, const Words &words)
{
    if (words.size() < 2) {
        logMalformed(line);
        return;
    }
    // The key is decoded for the lookup, while the reply names the catalogue's key, encoded again.
    const QString key = LineCodec::percentDecode(words.at(1));
    const ChannelDefinition *definition = context.catalogue->find(key);
    if (!definition) {
        // Logged once per key: the console polls ten times a second.
        if (!unknownPolledKeys.contains(key)) {
            // The set is bounded: once rememberedUnknownKeys keys are held, a further unknown key
            // is logged on every poll instead of being remembered.
            if (unknownPolledKeys.size() < SimLimits::rememberedUnknownKeys)
                unknownPolledKeys.insert(key);
            log(QStringLiteral("CHANNEL %1: unknown channel, no reply (not logged again)")
                    .arg(LineCodec::quoted(key)));
        }
        return;
    }
    const double value = definition->value(*context.bench);
    reply("CHANNEL " + LineCodec::percentEncode(definition->key) + ' '
          + QByteArray::number(value, 'g', 10));

    if (context.verbose) {
        log(QStringLiteral("CHANNEL %1 = %2")
                .arg(LineCodec::quoted(key), QString::number(value, 'g', 10)));
        return;
    }
    // The first poll only starts the summary clock and writes a notice; it is not counted, so a
    // summary covers the polls after it.
    if (!pollSummaryClock.isValid()) {
        pollSummaryClock.start();
        // The poll summaries are few (one per period) and what a reader of the log waits for:
        // outside the budget that a flood of other lines uses up.
        sessionLog.writeNotice(
            QStringLiteral(
                "CHANNEL %1: polling started (summarised every %2 s; --verbose shows each)")
                .arg(LineCodec::quoted(key), QString::number(pollSummaryMilliseconds / 1000)));
        return;
    }
    ++pollCount;
    polledKeys.insert(key);
    // A summary is written on the first poll after the period ends, not by a timer, so a console
    // that stops polling gets its last count only from finish().
    if (pollSummaryClock.elapsed() >= pollSummaryMilliseconds)
        flushPollSummary();
}

void Session::flushPollSummary()
{
    // Nothing is written when no poll was counted; the clock is then not restarted, so the next
    // summary's period includes that time.
    if (pollCount == 0)
        return;
    sessionLog.writeNotice(QStringLiteral("CHANNEL: %1 polls of %2 channels in %3 s")
                               .arg(pollCount)
                               .arg(polledKeys.size())
                               .arg(pollSummaryClock.elapsed() / 1000.0, 0, 'f', 1));
    pollCount = 0;
    polledKeys.clear();
    pollSummaryClock.restart();
}

void Session::releaseHeldOutputs()
{
    // Releases each output this connection pressed and did not release; finish clears the set, so
    // the destructor's later call finds nothing left.
    for (int index : std::as_const(heldOutputs))
        context.bench->releaseOutput(index);
    heldOutputs.clear();
}

void Session::reply(const QByteArray &line)
{
    // Once the socket is no longer connected, or closeConnection or finish has run, replies are
    // dropped.
    if (!isOpen() || !reading)
        return;
    // Written as it is, so that a kept reply is shared rather than copied.
    socket->write(line);
    socket->putChar('\n');
    if (socket->bytesToWrite() > SimLimits::unsentReplyBytes) {
        // Replies pile up between two trips through the event loop; only what the kernel will
        // not take either is really unsent.
        socket->flush();
        // Only if the kernel still does not take the bytes after a flush is the peer taken as not
        // reading; a peer that never reads first fills the socket's send buffer and then this
        // bound.
        if (socket->bytesToWrite() > SimLimits::unsentReplyBytes) {
            sessionLog.writeNotice(
                QStringLiteral("peer does not read: more than %1 bytes of replies unsent; closing "
                               "the connection")
                    .arg(SimLimits::unsentReplyBytes));
            closeConnection(false);
            return;
        }
    }
    // The write changed bytesToWrite, so the ledger gets the new total.
    reportHoldings();
}

void Session::log(const QString &text)
{
    sessionLog.write(text);
}

void Session::logMalformed(const QByteArray &line)
{
    log(QStringLiteral("malformed, ignored: %1").arg(LineCodec::printable(line)));
}
