#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QHostAddress>
#include <QList>
#include <QPair>
#include <QString>
#include <optional>
#include <variant>

// The controller's line protocol: lines end in a bare line feed, words are separated by single
// spaces, texts inside words are UTF-8 and, where they may hold spaces, percent-encoded.
// Pure functions only, so that the reader's rules can be tested and fuzzed without a socket.
namespace Protocol {

constexpr quint16 port = 12369;

// A channel of the controller's list: its key and its name, in the form the picker takes.
using ChannelListEntry = QPair<QString, QString>;

// One reply line, typed. A key is in its one form (channelKeyForm); where nothing needed decoding
// it and the document refer to the line's own bytes, so a reply lives no longer than its line.
struct HelloReply
{
};
struct PasswdReply
{
    bool accepted = false;
};
struct ListChannelsReply
{
    QList<ChannelListEntry> entries;
};
struct ChannelSetupReply
{
    QByteArray key;
    QByteArrayView document; // Base64, as sent
};
struct ChannelReply
{
    QByteArray key;
    double value = 0;
};
struct OutputLabelReply
{
    int index = 0;
    QString label;
};
using TypedReply = std::variant<HelloReply, PasswdReply, ListChannelsReply, ChannelSetupReply,
                                ChannelReply, OutputLabelReply>;

// One line, its line feed removed, as the reply it is; nothing for a line that is ignored or
// dropped, with the debug line its rule has. The name is matched before anything is split, and
// only the words a reply uses are looked at.
std::optional<TypedReply> parseReply(QByteArrayView line);

// Keeps A-Z, a-z, 0-9, '-', '.', '_', '~' and writes every other UTF-8 byte as upper-case %XX.
QByteArray percentEncode(const QString &text);
// A '%' followed by two hexadecimal digits becomes that byte; anything else, a '%' near the end
// of the word or before non-hex characters included, is taken unchanged.
QByteArray percentDecode(const QByteArray &word);

// A channel key in the one form that every path holds: its decoded bytes read as UTF-8 (each
// byte that is not UTF-8 becomes U+FFFD, leading byte order marks are dropped) and written back as
// UTF-8. A widget's key, the lookup of values, the polls and the remembered keys all hold this
// form, so that reading it again gives it unchanged, and the key bound counts its bytes.
QByteArray channelKeyForm(const QByteArray &bytes);

// "key:name;key:name": entries that are not exactly one key and one name are skipped, and so are
// entries whose key (in its one form) is over the key bound or whose decoded name is over the
// name bound; a list with more usable entries than the picker's bound is refused whole (empty
// result).
QList<ChannelListEntry> parseChannelList(QByteArrayView word);
// An output index: a decimal integer from 0 to 7.
std::optional<int> parseOutputIndex(QByteArrayView word);
// An output label: percent-decoded UTF-8, never empty, within the caption bounds.
std::optional<QString> parseOutputLabel(QByteArrayView word);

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
