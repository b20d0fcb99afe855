#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QPair>
#include <QString>
#include <optional>

// The controller's line protocol: lines end in a bare line feed, words are separated by single
// spaces, texts inside words are UTF-8 and, where they may hold spaces, percent-encoded.
// Pure functions only, so that the reader's rules can be tested and fuzzed without a socket.
namespace Protocol {

constexpr quint16 port = 12369;

// The replies the client understands; None for a line that is ignored or dropped.
enum class Reply { None, Hello, Passwd, ListChannels, ChannelSetup, Channel, OutputLabel };

// A channel of the controller's list: its key and its name, in the form the picker takes.
using ChannelListEntry = QPair<QString, QString>;

// Keeps A-Z, a-z, 0-9, '-', '.', '_', '~' and writes every other UTF-8 byte as upper-case %XX.
QByteArray percentEncode(const QString &text);
// A '%' followed by two hexadecimal digits becomes that byte; anything else, a '%' near the end
// of the word or before non-hex characters included, is taken unchanged.
QByteArray percentDecode(const QByteArray &word);

// Splits at every single space: two spaces give an empty word, a trailing space an empty last word.
QList<QByteArray> splitWords(const QByteArray &line);

// Which reply a line's words are, after the name and word-count checks; a line with too few words
// is dropped here, with the debug message its reply has.
Reply classify(const QList<QByteArray> &words);

// "key:name;key:name": entries that are not exactly one key and one name are skipped.
QList<ChannelListEntry> parseChannelList(const QByteArray &word);
// A channel value as QByteArray::toDouble reads it (surrounding white space ignored).
std::optional<double> parseValue(const QByteArray &word);
// An output index: a decimal integer from 0 to 7.
std::optional<int> parseOutputIndex(const QByteArray &word);
// An output label: percent-decoded UTF-8, never empty.
std::optional<QString> parseOutputLabel(const QByteArray &word);

// A literal IPv4 (four decimal parts, 0-255, no leading zeros) or IPv6 address, nothing else:
// no host names, no surrounding spaces, none of the short or octal IPv4 forms.
std::optional<QHostAddress> parseAddressLiteral(const QString &text);

// Command lines, each complete with its line feed.
QByteArray passwdLine(const QString &password);
QByteArray outputLabelRequest(int index);
QByteArray channelSetupRequest(const QString &key);
QByteArray channelRequest(const QString &key);
QByteArray stepLine(const QByteArray &stepName, const QByteArray &direction);
// Only the caption's first line ("F4" of "F4\nHorn") is sent, so a label never splits the
// command into two lines.
QByteArray keyPressLine(const QString &caption);
QByteArray keyReleaseLine(const QString &caption);
// The page and run-mode lines by tab index; empty where a page sends nothing.
QByteArray pageLine(int mainTabIndex);
QByteArray runModeLine(int runTabIndex);

} // namespace Protocol
