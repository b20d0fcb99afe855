// The controller line protocol's codec and the bounded line reader.

#include "arrivingbytes.h"
#include "linereader.h"
#include "messagecapture.h"
#include "protocol.h"
#include "protocollimits.h"
#include "setupdocumentcheck.h"
#include "valueparser.h"

#include <QCryptographicHash>
#include <QDomDocument>
#include <QIODevice>
#include <QTest>
#include <cmath>

namespace {
// Calls readLine until it reports false and collects each line it fills in. A line whose line feed
// has not arrived stays with the reader for a later call, as readerTakesCompleteLines shows.
QList<QByteArray> readAllLines(LineReader &reader, QIODevice &device)
{
    QList<QByteArray> lines;
    QByteArray line;
    while (reader.readLine(device, line))
        lines.append(line);
    return lines;
}

using Entries = QList<Protocol::ChannelListEntry>;

// How deeply the elements of a parsed document nest (the root alone is 1).
int parsedDepth(const QByteArray &document)
{
    // If setContent fails, documentElement() is null, the null check below skips it, and the
    // result is 0. The depth check in elementDepth therefore holds trivially for bytes the DOM
    // parser rejects.
    QDomDocument parsed;
    parsed.setContent(document);
    int deepest = 0;
    // An explicit stack of element and depth pairs stands in for recursion, so a deep document
    // cannot exhaust the call stack. The root starts at depth 1, so "<a><b><c/></b></a>" gives 3.
    QList<QPair<QDomElement, int>> open { { parsed.documentElement(), 1 } };
    while (!open.isEmpty()) {
        const auto [element, depth] = open.takeLast();
        if (element.isNull())
            continue;
        deepest = qMax(deepest, depth);
        for (QDomElement child = element.firstChildElement(); !child.isNull();
             child = child.nextSiblingElement())
            open.append({ child, depth + 1 });
    }
    return deepest;
}

// Builds depth minus one open tags, one empty element, then the matching closers. For example,
// nested(3) is "<e><e><e/></e></e>". QByteArray::repeated returns an empty array for counts below
// 1, so nested(1) is "<e/>".
QByteArray nested(int depth)
{
    return QByteArray("<e>").repeated(depth - 1) + "<e/>" + QByteArray("</e>").repeated(depth - 1);
}

// What the tree a parser builds from a document holds, counted as the scanner counts: every node
// but text is an element, the document type's entity and notation declarations included.
Protocol::MarkupCounts parsedCounts(const QByteArray &document)
{
    // Unlike parsedDepth, this walks every node kind, not only elements, so it mirrors how
    // countMarkup counts comments, CDATA and processing instructions.
    QDomDocument parsed;
    parsed.setContent(document);
    Protocol::MarkupCounts counts;
    const QDomDocumentType type = parsed.doctype();
    // The DOM keeps entity and notation declarations only in the document type's maps, not as
    // children, so they are counted here before the walk.
    counts.elements = type.entities().count() + type.notations().count();
    QList<QPair<QDomNode, int>> open;
    // Seeds every top-level node at depth 1: the document type, comments and processing
    // instructions before or after the root, and the root itself.
    for (QDomNode node = parsed.firstChild(); !node.isNull(); node = node.nextSibling())
        open.append({ node, 1 });
    while (!open.isEmpty()) {
        const auto [node, depth] = open.takeLast();
        // Only plain text is skipped. A CDATA section has its own node type, so it falls through
        // and is counted.
        if (node.nodeType() == QDomNode::TextNode)
            continue;
        ++counts.elements;
        // Non-element nodes add to the element count but not to depth or attributes, and their
        // children are not walked.
        if (!node.isElement())
            continue;
        counts.depth = qMax(counts.depth, depth);
        // Counts the attributes present on the DOM element, which is what the scanner's counts
        // must never fall below.
        const qsizetype attributes = node.attributes().count();
        counts.mostAttributes = qMax(counts.mostAttributes, attributes);
        counts.attributes += attributes;
        for (QDomNode child = node.firstChild(); !child.isNull(); child = child.nextSibling())
            open.append({ child, depth + 1 });
    }
    return counts;
}

// count attributes a0="0" a1="1" ..., each with a space before it.
QByteArray attributeList(int count, const QByteArray &value = QByteArray())
{
    // For example, attributeList(3) gives ` a0="0" a1="1" a2="2"`. With value "/>", every value
    // becomes "/>". A null default value selects the index, while any non-null value, even an
    // empty one, is used as given.
    QByteArray list;
    for (int i = 0; i < count; ++i)
        list += " a" + QByteArray::number(i) + "=\""
            + (value.isNull() ? QByteArray::number(i) : value) + '"';
    return list;
}

// A root element with count copies of child inside.
QByteArray rootWith(const QByteArray &child, int count, const QByteArray &rootAttributes = {})
{
    // The root itself is one element, so rootWith("<b/>", 1023) holds 1024 elements.
    // rootWith("<b/>", 2, " x=\"1\"") gives `<r x="1"><b/><b/></r>`.
    return "<r" + rootAttributes + ">" + child.repeated(count) + "</r>";
}

// A typed reply as one short text: its kind and fields, key bytes in hex.
QString describe(const std::optional<Protocol::TypedReply> &reply)
{
    // An empty text means parseReply returned nothing, which is how the reply rows expect "no
    // reply" (QString()).
    if (!reply)
        return QString();
    // std::visit requires the visitor to accept every alternative of the variant, so a new reply
    // type fails to compile until it gets an overload here.
    struct Describe
    {
        QString operator()(const Protocol::HelloReply &) const { return QStringLiteral("HELLO"); }
        QString operator()(const Protocol::PasswdReply &passwd) const
        {
            return passwd.accepted ? QStringLiteral("PASSWD accepted")
                                   : QStringLiteral("PASSWD refused");
        }
        QString operator()(const Protocol::ListChannelsReply &list) const
        {
            QString text = QStringLiteral("LIST");
            // Entries appear in parse order as key=name, so order and duplicates are checked as
            // well as contents.
            for (const Protocol::ChannelListEntry &entry : list.entries)
                text += QLatin1Char(' ') + entry.first + QLatin1Char('=') + entry.second;
            return text;
        }
        QString operator()(const Protocol::ChannelSetupReply &setup) const
        {
            // Keys are shown in hex so raw bytes such as replacement characters compare exactly.
            // For example, key "a b" prints as 612062.
            return QStringLiteral("SETUP %1 %2")
                .arg(QString::fromLatin1(setup.key.toHex()),
                     QString::fromUtf8(setup.document.toByteArray()));
        }
        QString operator()(const Protocol::ChannelReply &value) const
        {
            // QString::number uses its default short format, so 1.5 prints as "1.5" and 1 as "1".
            return QStringLiteral("CHANNEL %1 %2")
                .arg(QString::fromLatin1(value.key.toHex()), QString::number(value.value));
        }
        QString operator()(const Protocol::OutputLabelReply &label) const
        {
            return QStringLiteral("LABEL %1 %2").arg(QString::number(label.index), label.label);
        }
    };
    return std::visit(Describe {}, *reply);
}
} // namespace

// Data-driven: QtTest runs each slot once per row added by its matching _data slot, fetching the
// columns by name.
class TestProtocol : public QObject
{
    Q_OBJECT

private slots:
    void percentEncode_data();
    void percentEncode();
    void percentDecode_data();
    void percentDecode();
    void reply_data();
    void reply();
    void channelList_data();
    void channelList();
    void channelListBounds_data();
    void channelListBounds();
    void value_data();
    void value();
    void outputIndexAndLabel_data();
    void outputIndexAndLabel();
    void labelBounds_data();
    void labelBounds();
    void base64DecodedSize_data();
    void base64DecodedSize();
    void elementDepth_data();
    void elementDepth();
    void markupCounts_data();
    void markupCounts();
    void setupDocumentBounds_data();
    void setupDocumentBounds();
    void addressLiteral_data();
    void addressLiteral();
    void passwdLine_data();
    void passwdLine();
    void commandLines_data();
    void commandLines();

    void readerTakesCompleteLines();
    void readerDropsOverlongLines_data();
    void readerDropsOverlongLines();
};

// The rows show the kept set (letters, digits, "-", ".", "_" and "~") staying as is. Every other
// character becomes %XX over its UTF-8 bytes, with upper-case hex.
void TestProtocol::percentEncode_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("encoded");
    QTest::newRow("space, slash, e acute")
        << QStringLiteral("a b/\u00e9") << QByteArray("a%20b%2F%C3%A9");
    QTest::newRow("reserved characters") << QStringLiteral("%~+:;") << QByteArray("%25~%2B%3A%3B");
    const QString kept
        = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~");
    // 26 upper-case, 26 lower-case, 10 digits and 4 marks make the 66 characters that must pass
    // through unchanged.
    QTest::newRow("the 66 kept characters") << kept << kept.toLatin1();
    QTest::newRow("line feed and CR") << QStringLiteral("a\nb\r") << QByteArray("a%0Ab%0D");
    // A null QString encodes to an empty byte array, not an error.
    QTest::newRow("empty") << QString() << QByteArray();
}

void TestProtocol::percentEncode()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, encoded);
    QCOMPARE(Protocol::percentEncode(text), encoded);
}

// Decoding is lenient. Hex digits of either case decode, while an escape with fewer than two
// following bytes or a non-hex digit is kept literally. A plus sign is never turned into a space.
void TestProtocol::percentDecode_data()
{
    QTest::addColumn<QByteArray>("word");
    QTest::addColumn<QByteArray>("decoded");
    QTest::newRow("upper and lower case hex")
        << QByteArray("a%3Ab%c3%A9") << QByteArray("a:b\xc3\xa9");
    // The percent sign is the last byte, so there is nothing to decode and it stays.
    QTest::newRow("percent at the end") << QByteArray("abc%") << QByteArray("abc%");
    QTest::newRow("percent with one byte after") << QByteArray("abc%4") << QByteArray("abc%4");
    QTest::newRow("percent with two bytes after") << QByteArray("abc%41") << QByteArray("abcA");
    QTest::newRow("plus stays plus") << QByteArray("a+b") << QByteArray("a+b");
    QTest::newRow("non-hex digits stay") << QByteArray("%zz%4g") << QByteArray("%zz%4g");
    QTest::newRow("encoded percent") << QByteArray("100%25") << QByteArray("100%");
    // Decoding leaves control bytes such as a trailing CR alone; callers see them.
    QTest::newRow("carriage return kept") << QByteArray("Horn\r") << QByteArray("Horn\r");
    QTest::newRow("empty") << QByteArray() << QByteArray();
}

void TestProtocol::percentDecode()
{
    QFETCH(QByteArray, word);
    QFETCH(QByteArray, decoded);
    QCOMPARE(Protocol::percentDecode(word), decoded);
}

// The reply column holds describe()'s text, empty for no reply. The messages column holds the
// debug messages parseReply must log, in order.
void TestProtocol::reply_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QString>("reply");
    QTest::addColumn<QStringList>("messages");
    const QStringList none;
    const auto longKey = [](int bytes) { return QByteArray(bytes, 'k'); };
    // Each "%41" is three bytes on the wire but one byte after decoding. encodedKey(1024) is
    // therefore 3072 bytes long yet decodes exactly to the bound.
    const auto encodedKey = [](int bytes) { return QByteArray("%41").repeated(bytes); };
    const QString keyMessage = QStringLiteral("Channel key longer than 1024 bytes dropped");

    QTest::newRow("empty line") << QByteArray() << QString() << none;
    // Without the space after it, "HELLO" is not recognised. With "HELLO " the name is followed by
    // an empty word and gives a reply.
    QTest::newRow("bare HELLO") << QByteArray("HELLO") << QString() << none;
    QTest::newRow("HELLO with empty word") << QByteArray("HELLO ") << "HELLO" << none;
    // The CR stays part of the name, so "HELLO\r" matches no reply name.
    QTest::newRow("name with CR") << QByteArray("HELLO\r") << QString() << none;
    QTest::newRow("names are case-sensitive") << QByteArray("hello x") << QString() << none;
    QTest::newRow("unknown name") << QByteArray("CHANNELS a b") << QString() << none;
    QTest::newRow("bare PASSWD") << QByteArray("PASSWD") << QString() << none;
    QTest::newRow("PASSWD OK") << QByteArray("PASSWD OK") << "PASSWD accepted" << none;
    QTest::newRow("PASSWD OK with extra words")
        << QByteArray("PASSWD OK and more") << "PASSWD accepted" << none;
    // "OK\r" is not "OK", so a reply still comes back, but as refused.
    QTest::newRow("PASSWD OK with CR") << QByteArray("PASSWD OK\r") << "PASSWD refused" << none;
    // Two spaces make the word after PASSWD empty rather than skipping to "OK".
    QTest::newRow("PASSWD with two spaces") << QByteArray("PASSWD  OK") << "PASSWD refused" << none;
    QTest::newRow("short LIST-CHANNELS")
        << QByteArray("LIST-CHANNELS") << QString()
        << QStringList { QStringLiteral("Invalid LIST-CHANNELS response") };
    // The word after the space may be empty, giving a list with no entries.
    QTest::newRow("LIST-CHANNELS empty") << QByteArray("LIST-CHANNELS ") << "LIST" << none;
    QTest::newRow("LIST-CHANNELS with extra words")
        << QByteArray("LIST-CHANNELS a:A b:B") << "LIST a=A" << none;
    QTest::newRow("short CHANNEL-SETUP")
        << QByteArray("CHANNEL-SETUP k") << QString()
        << QStringList { QStringLiteral("Invalid CHANNEL-SETUP response") };
    // The key "a%20b" decodes to "a b" (612062). The document word keeps its CR, and words after
    // it are ignored.
    QTest::newRow("CHANNEL-SETUP")
        << QByteArray("CHANNEL-SETUP a%20b x\r y") << "SETUP 612062 x\r" << none;
    QTest::newRow("CHANNEL-SETUP key at the bound")
        << QByteArray("CHANNEL-SETUP " + longKey(1024) + " x")
        << QStringLiteral("SETUP %1 x").arg(QString::fromLatin1(longKey(1024).toHex())) << none;
    QTest::newRow("CHANNEL-SETUP key over the bound")
        << QByteArray("CHANNEL-SETUP " + longKey(1025) + " x") << QString()
        << QStringList { keyMessage };
    QTest::newRow("short CHANNEL") << QByteArray("CHANNEL k") << QString()
                                   << QStringList { QStringLiteral("Invalid CHANNEL response") };
    QTest::newRow("single spaces") << QByteArray("CHANNEL k 1.5") << "CHANNEL 6b 1.5" << none;
    QTest::newRow("CHANNEL with extra words")
        << QByteArray("CHANNEL k 1 2 3") << "CHANNEL 6b 1" << none;
    // The words are split on single spaces, so the key is empty and the value word "a\r" fails to
    // parse. The message shows the empty key in quotes.
    QTest::newRow("two spaces give an empty key")
        << QByteArray("CHANNEL  a\r") << QString()
        << QStringList { QStringLiteral("Error parsing value for channel \"\"") };
    QTest::newRow("decimal comma")
        << QByteArray("CHANNEL a%20b 1,5") << QString()
        << QStringList { QStringLiteral("Error parsing value for channel \"a b\"") };
    QTest::newRow("CHANNEL key at the bound")
        << QByteArray("CHANNEL " + longKey(1024) + " 2")
        << QStringLiteral("CHANNEL %1 2").arg(QString::fromLatin1(longKey(1024).toHex())) << none;
    QTest::newRow("CHANNEL key over the bound")
        << QByteArray("CHANNEL " + longKey(1025) + " 2") << QString() << QStringList { keyMessage };
    QTest::newRow("CHANNEL key over the bound, value bad")
        << QByteArray("CHANNEL " + longKey(1025) + " x") << QString() << QStringList { keyMessage };
    QTest::newRow("encoded key decoding to the bound")
        << QByteArray("CHANNEL " + encodedKey(1024) + " 2")
        << QStringLiteral("CHANNEL %1 2").arg(QString::fromLatin1(QByteArray(1024, 'A').toHex()))
        << none;
    QTest::newRow("encoded key decoding past the bound")
        << QByteArray("CHANNEL " + encodedKey(1025) + " 2") << QString()
        << QStringList { keyMessage };
    // 1023 encoded bytes plus "xy" decode to 1025 bytes while the raw word is only 3071 bytes.
    // This shows the bound is applied after decoding, not to the raw word length.
    QTest::newRow("encoded key within three times the bound, decoding past it")
        << QByteArray("CHANNEL " + encodedKey(1023) + "xy 2") << QString()
        << QStringList { keyMessage };
    // Keys are in their text form, and the bound counts that: a byte that is not UTF-8 is the
    // three bytes of U+FFFD there, and leading byte order marks go.
    const QByteArray invalid = QByteArray("%FF").repeated(341);
    // 341 invalid bytes become 341 three-byte replacement characters, 1023 bytes, plus "d" (hex
    // 64), which reaches exactly 1024. The row below adds "1" and goes one over.
    QTest::newRow("key whose text is at the bound")
        << QByteArray("CHANNEL d" + invalid + " 2")
        << QStringLiteral("CHANNEL 64%1 2").arg(QStringLiteral("efbfbd").repeated(341)) << none;
    QTest::newRow("key whose text is over the bound")
        << QByteArray("CHANNEL d1" + invalid + " 2") << QString() << QStringList { keyMessage };
    QTest::newRow("setup key whose text is over the bound")
        << QByteArray("CHANNEL-SETUP d1" + invalid + " x") << QString()
        << QStringList { keyMessage };
    // Both leading byte order marks are removed before the key is kept, leaving just "k" (6b).
    QTest::newRow("byte order marks dropped")
        << QByteArray("CHANNEL-SETUP %EF%BB%BF%EF%BB%BFk x") << "SETUP 6b x" << none;
    // The error text shows the undecodable key byte escaped as \xFF rather than as a replacement
    // character.
    QTest::newRow("bad value reported with the key's bytes")
        << QByteArray("CHANNEL %FF x") << QString()
        << QStringList { QStringLiteral("Error parsing value for channel \"\\xFF\"") };
    QTest::newRow("short OUTPUT-LABEL")
        << QByteArray("OUTPUT-LABEL 3") << QString()
        << QStringList { QStringLiteral("Invalid OUTPUT-LABEL response") };
    QTest::newRow("OUTPUT-LABEL") << QByteArray("OUTPUT-LABEL 3 Horn x") << "LABEL 3 Horn" << none;
    // An index outside the accepted range gives no reply and logs nothing.
    QTest::newRow("OUTPUT-LABEL bad index")
        << QByteArray("OUTPUT-LABEL 8 Horn") << QString() << none;
    // An empty label word gives no reply, matching parseOutputLabel's rejection of empty labels.
    QTest::newRow("OUTPUT-LABEL empty label") << QByteArray("OUTPUT-LABEL 3 ") << QString() << none;
}

void TestProtocol::reply()
{
    QFETCH(QByteArray, line);
    QFETCH(QString, reply);
    QFETCH(QStringList, messages);
    // The capture is created before parsing, so the messages compared are those logged during
    // parseReply.
    MessageCapture capture;
    QCOMPARE(describe(Protocol::parseReply(line)), reply);
    QCOMPARE(capture.debugMessages(), messages);
}

// A word holds semicolon-separated key:name pairs, each part percent-decoded after splitting. An
// encoded colon therefore stays inside the key, while entries with no colon or with two colons are
// dropped.
void TestProtocol::channelList_data()
{
    QTest::addColumn<QByteArray>("word");
    QTest::addColumn<Entries>("entries");
    QTest::newRow("encoded colon and space")
        << QByteArray("a%3Ab:Name%20One") << Entries { { "a:b", "Name One" } };
    QTest::newRow("three in order")
        << QByteArray("a:A;b:B;c:C") << Entries { { "a", "A" }, { "b", "B" }, { "c", "C" } };
    QTest::newRow("trailing semicolon skipped") << QByteArray("a:A;") << Entries { { "a", "A" } };
    QTest::newRow("no colon, two colons skipped")
        << QByteArray("ab;a:b:c;k:n") << Entries { { "k", "n" } };
    // A lone colon gives an entry whose key and name are both empty.
    QTest::newRow("empty key and name kept") << QByteArray(":") << Entries { { "", "" } };
    QTest::newRow("empty word") << QByteArray() << Entries {};
    QTest::newRow("no colon at all") << QByteArray("abc") << Entries {};
    QTest::newRow("UTF-8 name") << QByteArray("t:%C3%96l")
                                << Entries { { "t", QStringLiteral("\u00d6l") } };
    // CR is not stripped, so it ends up in the name of the last entry.
    QTest::newRow("CR stays in the last name") << QByteArray("k:n\r") << Entries { { "k", "n\r" } };
    const QByteArray longName(Protocol::Limits::channelNameBytes, 'n');
    // A name of exactly channelNameBytes is kept whole. The entry one byte longer is skipped, but
    // parsing continues, so "b:B" still arrives after it.
    QTest::newRow("name at the bound kept whole")
        << QByteArray("k:" + longName + ";a:" + longName + "n;b:B")
        << Entries { { "k", QString::fromLatin1(longName) }, { "b", "B" } };
}

void TestProtocol::channelList()
{
    QFETCH(QByteArray, word);
    QFETCH(Entries, entries);
    QCOMPARE(Protocol::parseChannelList(word), entries);
}

void TestProtocol::channelListBounds_data()
{
    QTest::addColumn<QByteArray>("word");
    QTest::addColumn<int>("entries");
    QTest::addColumn<QStringList>("messages");
    // Builds channelListEntries copies of "k:n;". The rows below expect that count to be 100000.
    const QByteArray atBound = QByteArray("k:n;").repeated(Protocol::Limits::channelListEntries);
    const QByteArray longKey(Protocol::Limits::keyBytes, 'k');
    const QString keyMessage
        = QStringLiteral("Channel list entries with keys longer than 1024 bytes skipped");
    QTest::newRow("entries at the bound") << atBound << 100000 << QStringList();
    // One valid entry past the bound drops the whole list (size 0), not only the extra entry.
    QTest::newRow("one entry over the bound")
        << QByteArray(atBound + "k:n") << 0
        << QStringList { QStringLiteral("Channel list longer than 100000 entries dropped") };
    // Entries skipped for a bad shape are not counted toward the entry bound.
    QTest::newRow("skipped entries do not count")
        << QByteArray(atBound + "nocolon;a:b:c;") << 100000 << QStringList();
    QTest::newRow("key at the bound") << QByteArray(longKey + ":n") << 1 << QStringList();
    // "d1" plus 341 replacement characters of three bytes each makes a key text of 1025 bytes, so
    // this entry is skipped while "a:A" is kept.
    QTest::newRow("key whose text is over the bound skipped")
        << QByteArray("d1" + QByteArray("%FF").repeated(341) + ":n;a:A") << 1
        << QStringList { keyMessage };
    // Two keys over the bound, one of them only after decoding "%41", produce a single message per
    // list, not one per entry.
    QTest::newRow("keys over the bound skipped, one message")
        << QByteArray(longKey + "k:n;a:A;" + longKey + "%41:m") << 1 << QStringList { keyMessage };

    // The name bound counts the bytes after percent-decoding.
    const QByteArray longName(Protocol::Limits::channelNameBytes, 'n');
    const QString nameMessage
        = QStringLiteral("Channel list entries with names longer than 1024 bytes skipped");
    QTest::newRow("name at the bound") << QByteArray("k:" + longName) << 1 << QStringList();
    QTest::newRow("name over the bound skipped")
        << QByteArray("k:" + longName + "n;a:A") << 1 << QStringList { nameMessage };
    // 512 two-byte characters decode to exactly 1024 bytes.
    QTest::newRow("encoded name at the bound")
        << QByteArray("k:" + QByteArray("%C3%96").repeated(512)) << 1 << QStringList();
    QTest::newRow("encoded name over the bound skipped")
        << QByteArray("k:" + QByteArray("%41").repeated(1025) + ";a:A") << 1
        << QStringList { nameMessage };
    // 1023 decoded bytes plus "nn" make 1025. The only entry is skipped, leaving 0.
    QTest::newRow("partly encoded name over the bound skipped")
        << QByteArray("k:" + QByteArray("%41").repeated(1023) + "nn") << 0
        << QStringList { nameMessage };
    // Even a 16 MiB name only costs a skip and does not add a second message.
    QTest::newRow("names over the bound skipped, one message")
        << QByteArray("k:" + longName + "n;a:A;b:" + QByteArray(16 * 1024 * 1024, 'n')) << 1
        << QStringList { nameMessage };
    // An entry skipped for its name does not count, so the list stays at the bound and is kept.
    QTest::newRow("entries with long names do not count")
        << QByteArray(atBound + "k:" + longName + "n") << 100000 << QStringList { nameMessage };
    // Key and name skips each log their own message once, key message first.
    QTest::newRow("key and name over their bounds, one message each")
        << QByteArray(longKey + "k:n;k:" + longName + "n;a:A") << 1
        << QStringList { keyMessage, nameMessage };
}

void TestProtocol::channelListBounds()
{
    QFETCH(QByteArray, word);
    QFETCH(int, entries);
    QFETCH(QStringList, messages);
    MessageCapture capture;
    QCOMPARE(Protocol::parseChannelList(word).size(), entries);
    QCOMPARE(capture.debugMessages(), messages);
}

// Leading and trailing whitespace, CR included, is accepted, as is infinity. A decimal comma,
// trailing text, hex and the empty word are rejected.
void TestProtocol::value_data()
{
    QTest::addColumn<QByteArray>("word");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<double>("value");
    QTest::newRow("decimal") << QByteArray("1.5") << true << 1.5;
    QTest::newRow("sign and exponent") << QByteArray("-2.5e3") << true << -2500.0;
    QTest::newRow("trailing CR") << QByteArray("1.5\r") << true << 1.5;
    QTest::newRow("surrounding spaces") << QByteArray("\t7 ") << true << 7.0;
    QTest::newRow("infinity") << QByteArray("inf") << true << qInf();
    QTest::newRow("decimal comma") << QByteArray("1,5") << false << 0.0;
    QTest::newRow("empty") << QByteArray() << false << 0.0;
    QTest::newRow("trailing text") << QByteArray("1.5 x") << false << 0.0;
    QTest::newRow("hex") << QByteArray("0x10") << false << 0.0;
}

void TestProtocol::value()
{
    QFETCH(QByteArray, word);
    QFETCH(bool, ok);
    QFETCH(double, value);
    const std::optional<double> parsed = Protocol::parseChannelValue(word);
    QCOMPARE(parsed.has_value(), ok);
    // The value is only compared when parsing is expected to succeed. Failing rows carry a
    // placeholder 0.0.
    if (ok)
        QCOMPARE(*parsed, value);
}

void TestProtocol::outputIndexAndLabel_data()
{
    QTest::addColumn<QByteArray>("index");
    QTest::addColumn<int>("expectedIndex");
    QTest::addColumn<QByteArray>("label");
    QTest::addColumn<QString>("expectedLabel");
    // Valid indexes run from 0 to 7; 8, -1 and non-numbers give no index.
    QTest::newRow("first") << QByteArray("0") << 0 << QByteArray("Horn") << QStringLiteral("Horn");
    QTest::newRow("last, encoded")
        << QByteArray("7") << 7 << QByteArray("Fan%202") << QStringLiteral("Fan 2");
    QTest::newRow("eight") << QByteArray("8") << -1 << QByteArray("x") << QStringLiteral("x");
    QTest::newRow("minus one") << QByteArray("-1") << -1 << QByteArray("x") << QStringLiteral("x");
    QTest::newRow("not a number") << QByteArray("x") << -1 << QByteArray("x")
                                  << QStringLiteral("x");
    QTest::newRow("empty label") << QByteArray("3") << 3 << QByteArray() << QString();
}

void TestProtocol::outputIndexAndLabel()
{
    QFETCH(QByteArray, index);
    QFETCH(int, expectedIndex);
    QFETCH(QByteArray, label);
    QFETCH(QString, expectedLabel);
    // value_or(-1) folds "no index" into -1 so one column covers both outcomes.
    QCOMPARE(Protocol::parseOutputIndex(index).value_or(-1), expectedIndex);
    QCOMPARE(Protocol::parseOutputLabel(label).value_or(QString()), expectedLabel);
    // A label is returned exactly when it is non-empty, so an empty word yields no value rather
    // than an empty string.
    QCOMPARE(Protocol::parseOutputLabel(label).has_value(), !expectedLabel.isEmpty());
}

// A label may hold at most two lines of at most 32 characters. Line feed, U+2028 and U+2029 break
// lines, and CR does not.
void TestProtocol::labelBounds_data()
{
    QTest::addColumn<QByteArray>("word");
    QTest::addColumn<bool>("accepted");
    const QByteArray line(32, 'W');
    const QByteArray euro = QByteArray("%E2%82%AC").repeated(32);
    QTest::newRow("two lines of 32") << QByteArray(line + "%0A" + line) << true;
    QTest::newRow("three lines") << QByteArray("a%0Ab%0Ac") << false;
    QTest::newRow("33 characters") << QByteArray(line + "W") << false;
    QTest::newRow("33 on the second line") << QByteArray("a%0A" + line + "W") << false;
    // Many line breaks must be rejected just like three.
    QTest::newRow("100000 line feeds") << QByteArray("%0A").repeated(100000) << false;
    QTest::newRow("line separator breaks") << QByteArray("a%E2%80%A8b%E2%80%A8c") << false;
    QTest::newRow("paragraph separator breaks") << QByteArray("a%E2%80%A9b%0Ac") << false;
    QTest::newRow("CR does not break") << QByteArray("Horn%0D%0AFan\r") << true;
    QTest::newRow("two lines of 32 three-byte characters")
        << QByteArray(euro + "%0A" + euro) << true;
    // Each four-byte character is two UTF-16 units, so 16 of them are 32 units and fit. 17 make 34
    // and exceed the line.
    QTest::newRow("32 UTF-16 units of four-byte characters")
        << QByteArray("%F0%9F%98%80").repeated(16) << true;
    QTest::newRow("34 UTF-16 units of four-byte characters")
        << QByteArray("%F0%9F%98%80").repeated(17) << false;
}

void TestProtocol::labelBounds()
{
    QFETCH(QByteArray, word);
    QFETCH(bool, accepted);
    MessageCapture capture;
    const std::optional<QString> label = Protocol::parseOutputLabel(word);
    QCOMPARE(label.has_value(), accepted);
    if (accepted)
        QCOMPARE(*label, QString::fromUtf8(Protocol::percentDecode(word)));
    // A rejected label logs exactly one message, and an accepted one logs none.
    QCOMPARE(capture.debugMessages(),
             accepted ? QStringList()
                      : QStringList {
                          QStringLiteral("Output label over 2 lines of 32 characters dropped") });
}

// Each row has no expected size of its own. The reference is Qt's base64 decoder on the same
// bytes, so skipped characters, missing padding, padding in the middle and a lone character must
// all agree with it.
void TestProtocol::base64DecodedSize_data()
{
    QTest::addColumn<QByteArray>("word");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("padded") << QByteArray("YWJjZA==");
    QTest::newRow("unpadded") << QByteArray("YWJjZA");
    QTest::newRow("line breaks and CR") << QByteArray("YW\r\nJj ZG\tVm\r");
    QTest::newRow("padding in the middle") << QByteArray("YQ==YWJj");
    QTest::newRow("URL alphabet is skipped") << QByteArray("a-b_c*d");
    QTest::newRow("one character") << QByteArray("Y");
}

void TestProtocol::base64DecodedSize()
{
    QFETCH(QByteArray, word);
    // fromBase64 with default options skips characters outside the standard alphabet, which
    // includes "-" and "_".
    QCOMPARE(Protocol::base64DecodedSize(word), QByteArray::fromBase64(word).size());
}

void TestProtocol::elementDepth_data()
{
    QTest::addColumn<QByteArray>("document");
    QTest::addColumn<int>("depth");
    // elementDepth is called with a stop of 100, and 101 is the value returned once a document is
    // judged to go past that stop.
    constexpr int deeper = 101; // past the stop used below
    QTest::newRow("root only") << QByteArray("<a/>") << 1;
    QTest::newRow("three levels") << QByteArray("<a><b><c/></b></a>") << 3;
    QTest::newRow("siblings") << QByteArray("<a><b/><b></b><b><c/></b></a>") << 3;
    QTest::newRow("32 levels") << nested(32) << 32;
    QTest::newRow("33 levels") << nested(33) << 33;
    QTest::newRow("declaration, spaces, CR")
        << QByteArray("\xEF\xBB\xBF<?xml version=\"1.0\"?>\n<a >\r\n<b\n/></a >\r") << 2;
    // Markup inside comments, CDATA, processing instructions and the document type's subset must
    // not open or close elements. Quoted brackets inside those constructs do not end them early
    // either.
    QTest::newRow("tags in a comment") << QByteArray("<a><!-- <b><c><d> --></a>") << 1;
    QTest::newRow("end tags in a comment")
        << QByteArray("<a><b><!-- </b></a> --><c/></b></a>") << 3;
    QTest::newRow("tags in CDATA") << QByteArray("<a><![CDATA[<b><c>]]></a>") << 1;
    QTest::newRow("end tags in CDATA") << QByteArray("<a><b><![CDATA[</b></a>]]><c/></b></a>") << 3;
    QTest::newRow("processing instructions")
        << QByteArray("<?p <b><c> ?><a><?q </a> ?><b/></a>") << 2;
    QTest::newRow("document type with a subset")
        << QByteArray("<!DOCTYPE a [ <!ELEMENT a ANY> <!ATTLIST a x CDATA \"]>\"> "
                      "<!-- ]> --> <?p ]> ?> ]><a><b/></a>")
        << 2;
    QTest::newRow("quoted > and /> in attributes")
        << QByteArray("<a x=\"/>\" y='>'><b><c/></b></a>") << 3;
    // Attribute values may contain "</a>" and "/>"; the quotes hide them from the scanner.
    QTest::newRow("end tags in attribute values")
        << QByteArray("<a x=\"&lt;/a>\" y='</a></a>'><b><c/></b></a>") << 3;
    QTest::newRow("predefined and character references")
        << QByteArray("<a>&lt;&gt;&amp;&apos;&quot;&#65;&#x41;<b/></a>") << 2;
    // Any reference to a declared entity is treated as past the stop, since its expansion may add
    // depth the scanner cannot see.
    QTest::newRow("declared entity counts as deeper")
        << QByteArray("<!DOCTYPE a [<!ENTITY e \"<b/>\">]><a>&e;</a>") << deeper;
    // e0 is an empty x element, and each later entity wraps the previous one in another x.
    // Expanding e40 would nest 41 levels under the root; the scanner gives 101.
    QByteArray chain = "<!DOCTYPE a [<!ENTITY e0 \"<x/>\">";
    for (int level = 1; level <= 40; ++level)
        chain += "<!ENTITY e" + QByteArray::number(level) + " \"<x>&e"
            + QByteArray::number(level - 1) + ";</x>\">";
    QTest::newRow("entities nesting 41 deep") << QByteArray(chain + "]><a>&e40;</a>") << deeper;
    // An unterminated comment or attribute value consumes the rest of the input, so only the depth
    // reached before it counts.
    QTest::newRow("unterminated comment") << QByteArray("<a><!-- <b><c>") << 1;
    QTest::newRow("unterminated attribute") << QByteArray("<a x=\"<b><c>") << 1;
    // End tags with nothing open do not push the depth below zero, so the root still starts at 1.
    QTest::newRow("stray end tags before the root") << QByteArray("</x></x></x><a><b/></a>") << 2;
    QTest::newRow("unclosed elements") << QByteArray("<a><b><c>") << 3;
    // Any end tag closes one level regardless of its name. "</c>" closes b, and d then reaches 2.
    QTest::newRow("mismatched end tags still count down") << QByteArray("<a><b></c><d/></a>") << 2;
}

void TestProtocol::elementDepth()
{
    QFETCH(QByteArray, document);
    QFETCH(int, depth);
    // The scanner may overestimate but must never report less than the DOM parser builds.
    QCOMPARE(Protocol::elementDepth(document, 100), depth);
    // Never shallower than the tree a parser builds from the same bytes.
    QVERIFY(parsedDepth(document) <= depth);
}

void TestProtocol::markupCounts_data()
{
    QTest::addColumn<QByteArray>("document");
    QTest::addColumn<int>("depth");
    QTest::addColumn<qsizetype>("elements");
    QTest::addColumn<qsizetype>("mostAttributes");
    QTest::addColumn<qsizetype>("attributes");
    // Past the stops used below.
    constexpr int deeper = 101;
    // 101 is one past the depth stop of 100 passed below. 1001 is one past the attribute stop of
    // 1000, the value the rows expect once that stop is passed.
    constexpr qsizetype moreAttributes = 1001;

    QTest::newRow("root only") << QByteArray("<a/>") << 1 << qsizetype(1) << qsizetype(0)
                               << qsizetype(0);
    // The channel element has 7 attributes, the two labels 2 each and colorStep 3, giving 14 in
    // all with 7 the most. There are 4 elements at depth 2.
    QTest::newRow("a real setup") << QByteArray(
        "<channel groupId=\"1\" displayName=\"Gear\" unitType=\"29\" unit=\"\" "
        "decimals=\"0\" color=\"#3366cc\" comment=\"\"><label value=\"0\" "
        "text=\"N\"/><label value=\"1\" text=\"1st\"/><colorStep type=\"1\" "
        "value=\"4\" color=\"#ff0000\"/></channel>")
                                  << 2 << qsizetype(4) << qsizetype(7) << qsizetype(14);
    QTest::newRow("attributes in a self-closing tag")
        << QByteArray("<a><b x=\"1\" y='2' z=\"3\"/></a>") << 2 << qsizetype(2) << qsizetype(3)
        << qsizetype(3);
    QTest::newRow("quoted > and /> in values")
        << QByteArray("<a x=\">\" y=\"/>\" z='a>b'><b c=\"&gt;\"/></a>") << 2 << qsizetype(2)
        << qsizetype(3) << qsizetype(4);
    QTest::newRow("a quote of the other kind in a value")
        << QByteArray("<a x=\"it's\" y='say \"hi\"'/>") << 1 << qsizetype(1) << qsizetype(2)
        << qsizetype(2);
    QTest::newRow("namespace declarations are attributes")
        << QByteArray("<a xmlns=\"u\" xmlns:p=\"v\" p:x=\"1\"/>") << 1 << qsizetype(1)
        << qsizetype(3) << qsizetype(3);
    // The two processing instructions, the root, the comment and the CDATA section make 5 nodes.
    // The markup and attributes inside them are not counted.
    QTest::newRow("comments, CDATA and processing instructions are nodes")
        << QByteArray("<?p?><a><!-- <b x=\"1\"> --><![CDATA[<c y=\"2\"/>]]><?q <d z=\"3\"/>?></a>")
        << 1 << qsizetype(5) << qsizetype(0) << qsizetype(0);
    // The XML declaration counts as a node, but its version and encoding are not attributes.
    QTest::newRow("an XML declaration is no attribute")
        << QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?><a/>") << 1 << qsizetype(2)
        << qsizetype(0) << qsizetype(0);
    // The document type, its four declarations and the root make 6. The element inside the
    // entity's value is not counted.
    QTest::newRow("declarations of the document type are nodes")
        << QByteArray("<!DOCTYPE a [<!ELEMENT a ANY><!ENTITY e \"<b x='1'/>\"><!-- c --><?p?>]>"
                      "<a/>")
        << 1 << qsizetype(6) << qsizetype(0) << qsizetype(0);
    // Attributes read before the input ends still count even though the tag never closes.
    QTest::newRow("unterminated tag")
        << QByteArray("<a><b x=\"1\" y=\"2\"") << 2 << qsizetype(2) << qsizetype(2) << qsizetype(2);
    QTest::newRow("predefined and character references in a value")
        << QByteArray("<a x=\"&lt;&amp;&#60;&#x3C;\"/>") << 1 << qsizetype(1) << qsizetype(1)
        << qsizetype(1);
    // Defaults of an attribute list come with every element of its name.
    QTest::newRow("attribute list declared")
        << QByteArray("<!DOCTYPE a [<!ATTLIST a p CDATA \"d\" q CDATA #FIXED 'f'>]><a x=\"1\"/>")
        << 1 << qsizetype(3) << moreAttributes << qsizetype(1);
    // Declarations a parameter entity brings in: here an attribute list, in character references.
    QTest::newRow("parameter entity")
        << QByteArray("<!DOCTYPE a [<!ENTITY % p \"&#60;!ATTLIST a z CDATA 'v'&#62;\"> %p;]>"
                      "<a x=\"1\"/>")
        << deeper << qsizetype(2) << qsizetype(0) << qsizetype(0);
    // 4,000 characters for every 3 bytes: the parser expands entities in attribute values too.
    QTest::newRow("declared entity in an attribute value")
        << QByteArray("<!DOCTYPE a [<!ENTITY e \"" + QByteArray(4000, 'x')
                      + "\">]><a x=\"&e;&e;\"/>")
        << deeper << qsizetype(3) << qsizetype(1) << qsizetype(1);
    // 15 UTF-16 code units are 30 bytes, and without a byte order mark the scanner counts nothing
    // and reports a depth past the stop.
    QTest::newRow("UTF-16 without a byte order mark")
        << QByteArray(reinterpret_cast<const char *>(u"<a><b/><b/></a>"), 30) << deeper
        << qsizetype(0) << qsizetype(0) << qsizetype(0);
    // An encoding declared as UTF-7, matched case-insensitively and with spaces around "=", yields
    // a depth past the stop instead of scanning.
    QTest::newRow("UTF-7 declared hides markup")
        << QByteArray("<?xml version=\"1.0\" encoding=\"UTF-7\"?><a>+ADw-b/+AD4-+ADw-b/+AD4-</a>")
        << deeper << qsizetype(1) << qsizetype(0) << qsizetype(0);
    QTest::newRow("encoding in lower case with spaces")
        << QByteArray("<?xml version='1.0' encoding = 'utf-7' ?><a>+ADw-b/+AD4-</a>") << deeper
        << qsizetype(1) << qsizetype(0) << qsizetype(0);
    // A Latin-1 declaration is scanned normally, and its non-ASCII attribute value counts as one
    // attribute.
    QTest::newRow("Latin-1 declared") << QByteArray("<?xml version='1.0' encoding='ISO-8859-1'?>"
                                                    "<a x='\xE9'/>")
                                      << 1 << qsizetype(2) << qsizetype(1) << qsizetype(1);
}

void TestProtocol::markupCounts()
{
    QFETCH(QByteArray, document);
    QFETCH(int, depth);
    QFETCH(qsizetype, elements);
    QFETCH(qsizetype, mostAttributes);
    QFETCH(qsizetype, attributes);
    const Protocol::MarkupCounts counts
        = Protocol::countMarkup(document, { 100, 1000, 1000, 10000 });
    QCOMPARE(counts.depth, depth);
    QCOMPARE(counts.elements, elements);
    QCOMPARE(counts.mostAttributes, mostAttributes);
    QCOMPARE(counts.attributes, attributes);
    // Never lower than the tree a parser builds from the same bytes, unless a bound was passed and
    // the document goes no further.
    if (depth <= 100 && mostAttributes <= 1000) {
        const Protocol::MarkupCounts parsed = parsedCounts(document);
        QVERIFY(parsed.depth <= counts.depth);
        QVERIFY(parsed.elements <= counts.elements);
        QVERIFY(parsed.mostAttributes <= counts.mostAttributes);
        QVERIFY(parsed.attributes <= counts.attributes);
    }
}

void TestProtocol::setupDocumentBounds_data()
{
    QTest::addColumn<QByteArray>("document");
    QTest::addColumn<QString>("message");
    // The tags add 7 bytes, "<a>" and "</a>", so padded(n) is exactly n bytes long.
    const auto padded
        = [](qsizetype size) { return QByteArray("<a>" + QByteArray(size - 7, ' ') + "</a>"); };
    QTest::newRow("size at the bound") << padded(Protocol::Limits::setupDocumentBytes) << QString();
    QTest::newRow("size one over the bound")
        << padded(Protocol::Limits::setupDocumentBytes + 1)
        << QStringLiteral("Channel setup document larger than 1048576 bytes dropped");
    QTest::newRow("depth at the bound") << nested(32) << QString();
    QTest::newRow("depth one over the bound")
        << nested(33)
        << QStringLiteral("Channel setup document nested deeper than 32 elements dropped");
    // Bytes that are not XML pass these bounds; rejecting them is left to later checks.
    QTest::newRow("not XML") << QByteArray("no xml") << QString();

    const QString tooManyElements
        = QStringLiteral("Channel setup document with more than 1024 elements dropped");
    const QString elementWithTooMany = QStringLiteral(
        "Channel setup document with an element of more than 128 attributes dropped");
    const QString tooManyAttributes
        = QStringLiteral("Channel setup document with more than 3072 attributes dropped");
    // Pinning the limits here keeps the numbers in the expected messages and row sizes in step
    // with them. A failure in a _data slot stops the test before any row runs.
    QCOMPARE(Protocol::Limits::setupDocumentElements, 1024);
    QCOMPARE(Protocol::Limits::setupElementAttributes, 128);
    QCOMPARE(Protocol::Limits::setupDocumentAttributes, 3072);
    // The root plus 1023 children is exactly 1024 elements; one more child exceeds the bound.
    QTest::newRow("elements at the bound") << rootWith("<b/>", 1023) << QString();
    QTest::newRow("elements one over the bound") << rootWith("<b/>", 1024) << tooManyElements;
    // Comments count toward the element bound, so 1024 of them plus the root go over.
    QTest::newRow("comments count as elements") << rootWith("<!---->", 1024) << tooManyElements;
    QTest::newRow("attributes of one element at the bound")
        << QByteArray("<a" + attributeList(128) + "/>") << QString();
    QTest::newRow("attributes of one element one over the bound")
        << QByteArray("<a" + attributeList(129) + "/>") << elementWithTooMany;
    QTest::newRow("one over in a self-closing child")
        << rootWith("<b" + attributeList(129) + "/>", 1) << elementWithTooMany;
    // Quoted "/>" and ">" in each value must not end the tag early, so all 129 attributes are
    // still seen.
    QTest::newRow("one over, every value holding > and />")
        << QByteArray("<a" + attributeList(129, "/>") + "><b/></a>") << elementWithTooMany;
    // A declared attribute list is rejected with the per-element message, following the stop that
    // countMarkup reports for it.
    QTest::newRow("a declared attribute list")
        << QByteArray("<!DOCTYPE a [<!ATTLIST a x CDATA 'v'>]><a/>") << elementWithTooMany;
    // 24 children of 128 attributes each.
    const QByteArray fullChild = "<b" + attributeList(128) + "/>";
    QTest::newRow("attributes at the bound") << rootWith(fullChild, 24) << QString();
    QTest::newRow("attributes one over the bound")
        << rootWith(fullChild, 24, " x=\"1\"") << tooManyAttributes;
    // Root, 24 full children, 968 empty ones and nested(31) make 1024 elements. The root over 31
    // levels gives depth 32, with 3072 attributes and 128 at most: every bound reached, none
    // passed.
    QTest::newRow("every bound reached at once") << rootWith(
        fullChild.repeated(24) + QByteArray("<b/>").repeated(1023 - 24 - 31) + nested(31), 1)
                                                 << QString();
    // The entity reference makes the counts report a depth past the stop, so the depth message is
    // the one logged.
    QTest::newRow("a declared entity in an attribute value")
        << QByteArray("<!DOCTYPE a [<!ENTITY e \"xx\">]><a x=\"&e;\"/>")
        << QStringLiteral("Channel setup document nested deeper than 32 elements dropped");
}

void TestProtocol::setupDocumentBounds()
{
    QFETCH(QByteArray, document);
    QFETCH(QString, message);
    MessageCapture capture;
    // Line breaks in the word are skipped, as any character outside the alphabet is.
    const std::optional<QByteArray> decoded
        = Protocol::decodeSetupDocument(document.toBase64() + "\r");
    // A document decodes exactly when no message is expected, and then comes back byte for byte.
    QCOMPARE(decoded.has_value(), message.isEmpty());
    if (decoded)
        QCOMPARE(*decoded, document);
    QCOMPARE(capture.debugMessages(), message.isEmpty() ? QStringList() : QStringList { message });
}

// Only a dotted quad of four decimal parts of up to 255, or an unbracketed IPv6 literal, is
// accepted. Whitespace, short forms, octal or hex parts and host names are refused.
void TestProtocol::addressLiteral_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("address");
    QTest::newRow("IPv4") << QStringLiteral("192.168.0.10") << QStringLiteral("192.168.0.10");
    QTest::newRow("IPv4 bounds") << QStringLiteral("0.0.0.255") << QStringLiteral("0.0.0.255");
    QTest::newRow("IPv6") << QStringLiteral("::1") << QStringLiteral("::1");
    QTest::newRow("IPv6 full") << QStringLiteral("fe80::1:2") << QStringLiteral("fe80::1:2");
    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("host name") << QStringLiteral("localhost") << QString();
    QTest::newRow("leading space") << QStringLiteral(" 127.0.0.1") << QString();
    QTest::newRow("trailing space") << QStringLiteral("127.0.0.1 ") << QString();
    QTest::newRow("short form") << QStringLiteral("127.1") << QString();
    QTest::newRow("single number") << QStringLiteral("1") << QString();
    QTest::newRow("octal part") << QStringLiteral("010.0.0.1") << QString();
    QTest::newRow("hex part") << QStringLiteral("0x7f.0.0.1") << QString();
    QTest::newRow("part above 255") << QStringLiteral("256.1.1.1") << QString();
    QTest::newRow("five parts") << QStringLiteral("1.2.3.4.5") << QString();
    QTest::newRow("bracketed IPv6") << QStringLiteral("[::1]") << QString();
    QTest::newRow("IPv6 with space") << QStringLiteral("::1 ") << QString();
}

void TestProtocol::addressLiteral()
{
    QFETCH(QString, text);
    QFETCH(QString, address);
    const std::optional<QHostAddress> parsed = Protocol::parseAddressLiteral(text);
    QCOMPARE(parsed.has_value(), !address.isEmpty());
    // The result is compared as a QHostAddress, so equivalent IPv6 spellings would compare equal.
    if (parsed)
        QCOMPARE(*parsed, QHostAddress(address));
}

void TestProtocol::passwdLine_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<QByteArray>("digestHex");
    // Digests from the published SHA-256 test vectors and a sha256sum run.
    QTest::newRow("empty password")
        << QString()
        << QByteArray("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    QTest::newRow("abc") << QStringLiteral(
        "abc") << QByteArray("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // The password is hashed over its UTF-8 bytes, so a non-ASCII character checks the encoding
    // step.
    QTest::newRow("UTF-8 bytes of e acute")
        << QStringLiteral("\u00e9")
        << QByteArray("4a99557e4033c3539de2eb65472017cad5f9557f7a0625a09f1c3f6e2ba69c4c");
}

void TestProtocol::passwdLine()
{
    QFETCH(QString, password);
    QFETCH(QByteArray, digestHex);
    const QByteArray line = Protocol::passwdLine(password);
    // 7 bytes of "PASSWD ", 32 raw SHA-256 bytes and the line feed make 40.
    QCOMPARE(line.size(), 40);
    QVERIFY(line.startsWith("PASSWD "));
    QVERIFY(line.endsWith('\n'));
    // The digest is sent as raw bytes, not as hex text, so it is converted here for the
    // comparison.
    QCOMPARE(line.mid(7, 32).toHex(), digestHex);
}

void TestProtocol::commandLines_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("output label request")
        << Protocol::outputLabelRequest(7) << QByteArray("OUTPUT-LABEL 7\n");
    // Setup and poll requests percent-encode the key the same way as percentEncode, and an empty
    // key still yields a complete line.
    QTest::newRow("setup request") << Protocol::channelSetupRequest(QStringLiteral("a b/\u00e9"))
                                   << QByteArray("CHANNEL-SETUP a%20b%2F%C3%A9\n");
    QTest::newRow("empty setup request")
        << Protocol::channelSetupRequest(QString()) << QByteArray("CHANNEL-SETUP \n");
    QTest::newRow("poll") << Protocol::channelRequest(QStringLiteral("rpm"))
                          << QByteArray("CHANNEL rpm\n");
    QTest::newRow("step") << Protocol::stepLine("TORQUE", "DOWNDOWN")
                          << QByteArray("STEP TORQUE DOWNDOWN\n");
    QTest::newRow("key press") << Protocol::keyPressLine(QStringLiteral("F1"))
                               << QByteArray("KEY PRESS F1\n");
    // Only the text before the first line feed is sent as the key name, so a key with a label on a
    // second line still maps to "F4".
    QTest::newRow("key press with label")
        << Protocol::keyPressLine(QStringLiteral("F4\nHorn")) << QByteArray("KEY PRESS F4\n");
    QTest::newRow("key release with label")
        << Protocol::keyReleaseLine(QStringLiteral("F4\nHorn")) << QByteArray("KEY RELEASE F4\n");
    // Pages 0 and 4 and unknown pages produce an empty line, meaning nothing to send. Pages 1 and
    // 3 both send "TAB RUN".
    QTest::newRow("page SETUP") << Protocol::pageLine(0) << QByteArray();
    QTest::newRow("page OUTPUTS") << Protocol::pageLine(1) << QByteArray("TAB RUN\n");
    QTest::newRow("page ANALYZE") << Protocol::pageLine(2) << QByteArray("TAB ANALYZE\n");
    QTest::newRow("page RUN") << Protocol::pageLine(3) << QByteArray("TAB RUN\n");
    QTest::newRow("page DATA") << Protocol::pageLine(4) << QByteArray();
    QTest::newRow("page other") << Protocol::pageLine(-1) << QByteArray();
    QTest::newRow("mode AB. OFF") << Protocol::runModeLine(0) << QByteArray("SET MODE BRAKE-OFF\n");
    QTest::newRow("mode TORQUE") << Protocol::runModeLine(1)
                                 << QByteArray("SET MODE TORQUE-JOINED\n");
    QTest::newRow("mode SPEED") << Protocol::runModeLine(2) << QByteArray("SET MODE SPEED\n");
    QTest::newRow("mode ACC") << Protocol::runModeLine(3) << QByteArray("SET MODE ACC\n");
    // A mode outside 0 to 3 falls back to the BRAKE-OFF line.
    QTest::newRow("mode other") << Protocol::runModeLine(-1) << QByteArray("SET MODE BRAKE-OFF\n");
}

void TestProtocol::commandLines()
{
    QFETCH(QByteArray, line);
    QFETCH(QByteArray, expected);
    QCOMPARE(line, expected);
}

void TestProtocol::readerTakesCompleteLines()
{
    ArrivingBytes device;
    LineReader reader;
    // "CHAN" has no line feed yet, so it stays buffered. Only the line feed is removed, and
    // "PASSWD OK\r" keeps its CR.
    device.arrive("HELLO x\nPASSWD OK\r\nCHAN");
    QCOMPARE(readAllLines(reader, device), (QList<QByteArray> { "HELLO x", "PASSWD OK\r" }));
    device.arrive("NEL k 1");
    // The added bytes still hold no line feed, so nothing is returned.
    QCOMPARE(readAllLines(reader, device), QList<QByteArray>());
    device.arrive(".5\n\n");
    // The buffered start and the new bytes join into one line, and the second line feed yields an
    // empty line rather than being skipped.
    QCOMPARE(readAllLines(reader, device), (QList<QByteArray> { "CHANNEL k 1.5", "" }));
}

void TestProtocol::readerDropsOverlongLines_data()
{
    // Each arrival is fed separately, and lines are read after each one, to show how a line split
    // across arrivals is handled.
    QTest::addColumn<QList<QByteArray>>("arrivals");
    QTest::addColumn<QList<QByteArray>>("lines");
    QTest::addColumn<int>("messages");
    QTest::newRow("exactly the bound")
        << QList<QByteArray> { "12345678\nok\n" } << QList<QByteArray> { "12345678", "ok" } << 0;
    // Nine bytes exceed the bound of 8, so that line is dropped with one message and the next line
    // still comes through.
    QTest::newRow("one byte over, complete")
        << QList<QByteArray> { "123456789\nok\n" } << QList<QByteArray> { "ok" } << 1;
    // An over-long line with no line feed yet is discarded as it grows. The reader picks up again
    // after the line feed that ends it, logging once for the whole line.
    QTest::newRow("over, line feed arrives later")
        << QList<QByteArray> { "1234567890", "abcdef", "gh\nok\n" } << QList<QByteArray> { "ok" }
        << 1;
    QTest::newRow("two over-long lines")
        << QList<QByteArray> { "1234567890123\n", "abcdefghijkl\nok\n" }
        << QList<QByteArray> { "ok" } << 2;
}

void TestProtocol::readerDropsOverlongLines()
{
    QFETCH(QList<QByteArray>, arrivals);
    QFETCH(QList<QByteArray>, lines);
    QFETCH(int, messages);
    MessageCapture capture;
    ArrivingBytes device;
    // A bound of 8 bytes, not counting the line feed.
    LineReader reader(8);
    QList<QByteArray> read;
    for (const QByteArray &bytes : arrivals) {
        device.arrive(bytes);
        read += readAllLines(reader, device);
        // After each arrival, the device holds at most the bound plus the line feed unless a
        // complete line is waiting, so an over-long line is not left to build up there.
        QVERIFY(device.bytesAvailable() <= 8 + 1 || device.canReadLine());
    }
    QCOMPARE(read, lines);
    // The expected count is one message per dropped line, each naming the bound of 8.
    QCOMPARE(capture.debugMessages().size(), messages);
    for (const QString &message : capture.debugMessages())
        QCOMPARE(message, QStringLiteral("Line longer than 8 bytes dropped"));
}

// Builds a main that creates a QCoreApplication, with no GUI, and runs every slot. The moc include
// that follows is needed because the Q_OBJECT class is defined in this source.
QTEST_GUILESS_MAIN(TestProtocol)
#include "tst_protocol.moc"
