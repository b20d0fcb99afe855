#include "protocol.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QRegularExpression>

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

struct ReplyRule
{
    const char *name;
    Reply reply;
    int minimumWords;
    const char *tooShortMessage;
};

constexpr ReplyRule replyRules[] = {
    { "HELLO", Reply::Hello, 2, nullptr },
    { "PASSWD", Reply::Passwd, 2, nullptr },
    { "LIST-CHANNELS", Reply::ListChannels, 2, "Invalid LIST-CHANNELS response" },
    { "CHANNEL-SETUP", Reply::ChannelSetup, 3, "Invalid CHANNEL-SETUP response" },
    { "CHANNEL", Reply::Channel, 3, "Invalid CHANNEL response" },
    { "OUTPUT-LABEL", Reply::OutputLabel, 3, "Invalid OUTPUT-LABEL response" },
};
} // namespace

QByteArray percentEncode(const QString &text)
{
    return text.toUtf8().toPercentEncoding();
}

QByteArray percentDecode(const QByteArray &word)
{
    if (!word.contains('%'))
        return word;
    QByteArray decoded;
    decoded.reserve(word.size());
    for (qsizetype i = 0; i < word.size(); ++i) {
        if (word[i] == '%' && i + 2 < word.size()) {
            const int high = hexDigitValue(word[i + 1]);
            const int low = hexDigitValue(word[i + 2]);
            if (high >= 0 && low >= 0) {
                decoded.append(char(high * 16 + low));
                i += 2;
                continue;
            }
        }
        decoded.append(word[i]);
    }
    return decoded;
}

QList<QByteArray> splitWords(const QByteArray &line)
{
    return line.split(' ');
}

Reply classify(const QList<QByteArray> &words)
{
    const QByteArray &name = words.first();
    for (const ReplyRule &rule : replyRules) {
        if (name != rule.name)
            continue;
        if (words.size() < rule.minimumWords) {
            if (rule.tooShortMessage)
                qDebug() << rule.tooShortMessage;
            return Reply::None;
        }
        return rule.reply;
    }
    return Reply::None;
}

QList<ChannelListEntry> parseChannelList(const QByteArray &word)
{
    QList<ChannelListEntry> entries;
    for (const QByteArray &entry : word.split(';')) {
        const QList<QByteArray> parts = entry.split(':');
        if (parts.size() != 2)
            continue;
        entries.append({ QString::fromUtf8(percentDecode(parts[0])),
                         QString::fromUtf8(percentDecode(parts[1])) });
    }
    return entries;
}

std::optional<double> parseValue(const QByteArray &word)
{
    bool ok = false;
    const double value = word.toDouble(&ok);
    if (!ok)
        return std::nullopt;
    return value;
}

std::optional<int> parseOutputIndex(const QByteArray &word)
{
    bool ok = false;
    const int index = word.toInt(&ok, 10);
    if (!ok || index < 0 || index > 7)
        return std::nullopt;
    return index;
}

std::optional<QString> parseOutputLabel(const QByteArray &word)
{
    const QString label = QString::fromUtf8(percentDecode(word));
    if (label.isEmpty())
        return std::nullopt;
    return label;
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
