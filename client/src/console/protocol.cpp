#include "protocol.h"

#include "protocollimits.h"
#include "valueparser.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QRegularExpression>
#include <algorithm>

namespace Protocol {

namespace {
int hexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

QByteArray captionFirstLine(const QString &caption)
{
    return caption.section(QLatin1Char('\n'), 0, 0).toUtf8();
}

enum class ReplyKind { Hello, Passwd, ListChannels, ChannelSetup, Channel, OutputLabel };

struct ReplyRule
{
    QByteArrayView name;
    ReplyKind kind;
    int minimumWords;
    const char *tooShortMessage;
};

constexpr ReplyRule replyRules[] = {
    { "HELLO", ReplyKind::Hello, 2, nullptr },
    { "PASSWD", ReplyKind::Passwd, 2, nullptr },
    { "LIST-CHANNELS", ReplyKind::ListChannels, 2, "Invalid LIST-CHANNELS response" },
    { "CHANNEL-SETUP", ReplyKind::ChannelSetup, 3, "Invalid CHANNEL-SETUP response" },
    { "CHANNEL", ReplyKind::Channel, 3, "Invalid CHANNEL response" },
    { "OUTPUT-LABEL", ReplyKind::OutputLabel, 3, "Invalid OUTPUT-LABEL response" },
};
// No reply uses more than the name and two fields; later words are never looked at.
constexpr int mostWordsUsed = 3;

// The words of a line from the front, split at single spaces as QByteArray::split would, but one
// at a time and without copying.
class WordCursor
{
public:
    explicit WordCursor(QByteArrayView line) : rest(line) { }
    bool next(QByteArrayView &word)
    {
        if (finished)
            return false;
        const qsizetype space = rest.indexOf(' ');
        if (space < 0) {
            word = rest;
            finished = true;
        } else {
            word = rest.first(space);
            rest = rest.sliced(space + 1);
        }
        return true;
    }

private:
    QByteArrayView rest;
    bool finished = false;
};

void appendPercentDecoded(QByteArray &decoded, QByteArrayView word)
{
    // The runs between escapes are copied whole: a list of 100,000 names is mostly such runs.
    qsizetype from = 0;
    while (from < word.size()) {
        qsizetype percent = word.indexOf('%', from);
        if (percent < 0)
            percent = word.size();
        decoded.append(word.sliced(from, percent - from));
        if (percent == word.size())
            return;
        if (percent + 2 < word.size()) {
            const int high = hexDigitValue(word[percent + 1]);
            const int low = hexDigitValue(word[percent + 2]);
            if (high >= 0 && low >= 0) {
                decoded.append(char(high * 16 + low));
                from = percent + 3;
                continue;
            }
        }
        decoded.append('%');
        from = percent + 1;
    }
}

bool isAscii(const QByteArray &bytes)
{
    return std::all_of(bytes.cbegin(), bytes.cend(), [](char c) { return uchar(c) < 0x80; });
}

QByteArray decodedCopy(QByteArrayView word)
{
    QByteArray decoded;
    decoded.reserve(word.size());
    appendPercentDecoded(decoded, word);
    return decoded;
}

// A word's decoded bytes; a word without '%' is the line's own bytes, not a copy.
QByteArray decodedWordView(QByteArrayView word)
{
    return word.contains('%') ? decodedCopy(word)
                              : QByteArray::fromRawData(word.data(), word.size());
}

// A key word's decoded bytes, or nothing when the word is too long to hold a key within the
// bound: each "%XX" gives one byte, and nothing makes a key's form shorter than its bytes but a
// leading byte order mark.
std::optional<QByteArray> decodedKeyWord(QByteArrayView word)
{
    constexpr qsizetype longestWord = 3 * (Limits::keyBytes + 3);
    if (word.size() > longestWord)
        return std::nullopt;
    return decodedWordView(word);
}

// A channel name's decoded bytes, or nothing when they are over the bound. A word of more than
// three bytes for each one allowed cannot decode within it ("%XX" is the shortest a byte gets), so
// it is refused before anything is copied.
std::optional<QByteArray> decodedNameWord(QByteArrayView word)
{
    if (word.size() > 3 * Limits::channelNameBytes)
        return std::nullopt;
    QByteArray name = decodedWordView(word);
    if (name.size() > Limits::channelNameBytes)
        return std::nullopt;
    return name;
}

struct ReplyKey
{
    QByteArray decoded;
    QByteArray form;
};

// The key of a reply, or nothing (with one debug line) when its form is over the bound.
std::optional<ReplyKey> boundedKey(QByteArrayView word)
{
    if (std::optional<QByteArray> decoded = decodedKeyWord(word)) {
        QByteArray form = channelKeyForm(*decoded);
        if (form.size() <= Limits::keyBytes)
            return ReplyKey { std::move(*decoded), std::move(form) };
    }
    qDebug().noquote()
        << QStringLiteral("Channel key longer than %1 bytes dropped").arg(Limits::keyBytes);
    return std::nullopt;
}

std::optional<TypedReply> channelReply(QByteArrayView keyWord, QByteArrayView valueWord)
{
    std::optional<ReplyKey> key = boundedKey(keyWord);
    if (!key)
        return std::nullopt;
    const std::optional<double> value = parseChannelValue(valueWord);
    if (!value) {
        qDebug() << "Error parsing value for channel" << key->decoded;
        return std::nullopt;
    }
    return ChannelReply { std::move(key->form), *value };
}

std::optional<TypedReply> outputLabelReply(QByteArrayView indexWord, QByteArrayView labelWord)
{
    const std::optional<int> index = parseOutputIndex(indexWord);
    if (!index)
        return std::nullopt;
    std::optional<QString> label = parseOutputLabel(labelWord);
    if (!label)
        return std::nullopt;
    return OutputLabelReply { *index, std::move(*label) };
}

// Whether a caption line ends here: QPainter breaks at line feeds and the Unicode separators.
bool breaksCaptionLine(QChar c)
{
    return c == QLatin1Char('\n') || c == QChar::LineSeparator || c == QChar::ParagraphSeparator;
}

bool fitsCaption(const QString &label)
{
    int lines = 1;
    qsizetype lineLength = 0;
    for (const QChar c : label) {
        if (breaksCaptionLine(c)) {
            if (++lines > Limits::labelLines)
                return false;
            lineLength = 0;
        } else if (++lineLength > Limits::labelLineCharacters) {
            return false;
        }
    }
    return true;
}
} // namespace

std::optional<TypedReply> parseReply(QByteArrayView line)
{
    WordCursor cursor(line);
    QByteArrayView words[mostWordsUsed];
    cursor.next(words[0]);
    const ReplyRule *rule = nullptr;
    for (const ReplyRule &candidate : replyRules) {
        if (words[0] == candidate.name) {
            rule = &candidate;
            break;
        }
    }
    if (!rule)
        return std::nullopt;
    for (int word = 1; word < rule->minimumWords; ++word) {
        if (!cursor.next(words[word])) {
            if (rule->tooShortMessage)
                qDebug() << rule->tooShortMessage;
            return std::nullopt;
        }
    }
    switch (rule->kind) {
    case ReplyKind::Hello:
        return HelloReply {};
    case ReplyKind::Passwd:
        return PasswdReply { words[1] == "OK" };
    case ReplyKind::ListChannels:
        return ListChannelsReply { parseChannelList(words[1]) };
    case ReplyKind::ChannelSetup: {
        std::optional<ReplyKey> key = boundedKey(words[1]);
        if (!key)
            return std::nullopt;
        return ChannelSetupReply { std::move(key->form), words[2] };
    }
    case ReplyKind::Channel:
        return channelReply(words[1], words[2]);
    case ReplyKind::OutputLabel:
        return outputLabelReply(words[1], words[2]);
    }
    return std::nullopt;
}

QByteArray percentEncode(const QString &text)
{
    return text.toUtf8().toPercentEncoding();
}

QByteArray percentDecode(const QByteArray &word)
{
    // Without '%' the word itself is shared, so the result never points into a line.
    return word.contains('%') ? decodedCopy(word) : word;
}

QByteArray channelKeyForm(const QByteArray &bytes)
{
    if (isAscii(bytes))
        return bytes;
    QString text = QString::fromUtf8(bytes);
    // Reading drops one leading byte order mark; one more would go when the key came back from
    // the controller, so every leading one goes now.
    qsizetype marks = 0;
    while (marks < text.size() && text.at(marks) == QChar::ByteOrderMark)
        ++marks;
    text.remove(0, marks);
    return text.toUtf8();
}

QList<ChannelListEntry> parseChannelList(QByteArrayView word)
{
    QList<ChannelListEntry> entries;
    bool keySkipped = false;
    bool nameSkipped = false;
    qsizetype start = 0;
    while (start <= word.size()) {
        qsizetype end = word.indexOf(';', start);
        if (end < 0)
            end = word.size();
        const QByteArrayView entry = word.sliced(start, end - start);
        start = end + 1;
        const qsizetype colon = entry.indexOf(':');
        if (colon < 0 || entry.indexOf(':', colon + 1) >= 0)
            continue;
        std::optional<QByteArray> key = decodedKeyWord(entry.first(colon));
        if (key)
            key = channelKeyForm(*key);
        if (!key || key->size() > Limits::keyBytes) {
            keySkipped = true;
            continue;
        }
        const std::optional<QByteArray> name = decodedNameWord(entry.sliced(colon + 1));
        if (!name) {
            nameSkipped = true;
            continue;
        }
        if (entries.size() == Limits::channelListEntries) {
            qDebug().noquote() << QStringLiteral("Channel list longer than %1 entries dropped")
                                      .arg(Limits::channelListEntries);
            return {};
        }
        entries.append({ QString::fromUtf8(*key), QString::fromUtf8(*name) });
    }
    if (keySkipped)
        qDebug().noquote() << QStringLiteral(
                                  "Channel list entries with keys longer than %1 bytes skipped")
                                  .arg(Limits::keyBytes);
    if (nameSkipped)
        qDebug().noquote() << QStringLiteral(
                                  "Channel list entries with names longer than %1 bytes skipped")
                                  .arg(Limits::channelNameBytes);
    return entries;
}

std::optional<int> parseOutputIndex(QByteArrayView word)
{
    bool ok = false;
    const int index = word.toInt(&ok, 10);
    if (!ok || index < 0 || index > 7)
        return std::nullopt;
    return index;
}

std::optional<QString> parseOutputLabel(QByteArrayView word)
{
    // A caption of at most a few short lines needs at most this many bytes, each character being
    // at most four UTF-8 bytes sent as "%XX" each.
    constexpr qsizetype mostEncodedBytes
        = 12 * (Limits::labelLines * (Limits::labelLineCharacters + 1));
    QString label;
    if (word.size() <= mostEncodedBytes) {
        QByteArray decoded;
        decoded.reserve(word.size());
        appendPercentDecoded(decoded, word);
        label = QString::fromUtf8(decoded);
        if (label.isEmpty())
            return std::nullopt;
        if (fitsCaption(label))
            return label;
    }
    qDebug().noquote() << QStringLiteral("Output label over %1 lines of %2 characters dropped")
                              .arg(Limits::labelLines)
                              .arg(Limits::labelLineCharacters);
    return std::nullopt;
}

std::optional<QHostAddress> parseAddressLiteral(const QString &text)
{
    static const QRegularExpression dottedQuad(
        QStringLiteral("^(0|[1-9][0-9]{0,2})\\.(0|[1-9][0-9]{0,2})\\.(0|[1-9][0-9]{0,2})\\."
                       "(0|[1-9][0-9]{0,2})$"));
    QHostAddress address;
    if (text.contains(QLatin1Char(':'))) {
        if (text.trimmed() != text || !address.setAddress(text)
            || address.protocol() != QAbstractSocket::IPv6Protocol)
            return std::nullopt;
        return address;
    }
    const QRegularExpressionMatch match = dottedQuad.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    for (int part = 1; part <= 4; ++part) {
        if (match.captured(part).toInt() > 255)
            return std::nullopt;
    }
    if (!address.setAddress(text))
        return std::nullopt;
    return address;
}

QByteArray passwdLine(const QString &password)
{
    return QByteArrayLiteral("PASSWD ")
        + QCryptographicHash::hash(password.toUtf8(), QCryptographicHash::Sha256) + '\n';
}

QByteArray outputLabelRequest(int index)
{
    return QByteArrayLiteral("OUTPUT-LABEL ") + QByteArray::number(index) + '\n';
}

QByteArray channelSetupRequest(const QString &key)
{
    return QByteArrayLiteral("CHANNEL-SETUP ") + percentEncode(key) + '\n';
}

QByteArray channelRequest(const QString &key)
{
    return QByteArrayLiteral("CHANNEL ") + percentEncode(key) + '\n';
}

QByteArray stepLine(const QByteArray &stepName, const QByteArray &direction)
{
    return QByteArrayLiteral("STEP ") + stepName + ' ' + direction + '\n';
}

QByteArray keyPressLine(const QString &caption)
{
    return QByteArrayLiteral("KEY PRESS ") + captionFirstLine(caption) + '\n';
}

QByteArray keyReleaseLine(const QString &caption)
{
    return QByteArrayLiteral("KEY RELEASE ") + captionFirstLine(caption) + '\n';
}

QByteArray pageLine(int mainTabIndex)
{
    switch (mainTabIndex) {
    case 1:
    case 3:
        return QByteArrayLiteral("TAB RUN\n");
    case 2:
        return QByteArrayLiteral("TAB ANALYZE\n");
    default:
        return QByteArray();
    }
}

QByteArray runModeLine(int runTabIndex)
{
    switch (runTabIndex) {
    case 1:
        return QByteArrayLiteral("SET MODE TORQUE-JOINED\n");
    case 2:
        return QByteArrayLiteral("SET MODE SPEED\n");
    case 3:
        return QByteArrayLiteral("SET MODE ACC\n");
    default:
        return QByteArrayLiteral("SET MODE BRAKE-OFF\n");
    }
}

} // namespace Protocol
