#include "setupdocumentcheck.h"

#include "protocollimits.h"

#include <QDebug>
#include <limits>

namespace Protocol {

namespace {
bool isBase64Character(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+'
        || c == '/';
}

bool isNameByte(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'
        || c == ':' || c == '.' || c == '-' || uchar(c) >= 0x80;
}

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool equalsIgnoringCase(QByteArrayView a, QByteArrayView b)
{
    return a.size() == b.size() && qstrnicmp(a.data(), b.data(), size_t(a.size())) == 0;
}

// Encodings in which every byte below 0x80 is the ASCII character it looks like and no other
// byte is: the bytes then show all the markup the parser sees.
bool isByteTransparentEncoding(QByteArrayView name)
{
    static constexpr QByteArrayView transparent[]
        = { "UTF-8", "UTF8", "US-ASCII", "ISO-8859-1", "latin1" };
    for (const QByteArrayView known : transparent) {
        if (equalsIgnoringCase(name, known))
            return true;
    }
    return false;
}

// One past a bound, or the bound itself when nothing lies past it.
constexpr qsizetype justPast(qsizetype bound)
{
    return bound < std::numeric_limits<qsizetype>::max() ? bound + 1 : bound;
}

// Scans one pass over a document; every skip ends just after what it skips, or at the end of
// the document when that never comes (the parser then stops there too).
class MarkupScanner
{
public:
    MarkupScanner(QByteArrayView document, const MarkupCounts &stopAbove)
        : at(document.data()), end(document.data() + document.size()), bounds(stopAbove)
    { }

    MarkupCounts count()
    {
        if (QByteArrayView(at, end - at).indexOf('\0') >= 0)
            cannotTell();
        while (at < end && !past) {
            if (*at == '&')
                entityReference();
            else if (*at == '<')
                markup();
            else
                ++at;
        }
        return counts;
    }

private:
    QByteArrayView rest() const { return QByteArrayView(at, end - at); }

    void skipPast(QByteArrayView terminator)
    {
        const qsizetype found = rest().indexOf(terminator);
        at = found < 0 ? end : at + found + terminator.size();
    }

    // From an opening quote to just after its closing one.
    void skipQuoted()
    {
        const char quote = *at++;
        while (at < end && *at != quote)
            ++at;
        if (at < end)
            ++at;
    }

    // The same for an attribute value, whose entity references the parser expands.
    void attributeValue()
    {
        const char quote = *at++;
        while (at < end && *at != quote) {
            if (*at == '&')
                entityReference();
            else
                ++at;
        }
        if (at < end)
            ++at;
    }

    void entityReference()
    {
        static constexpr QByteArrayView predefined[] = { "lt", "gt", "amp", "apos", "quot" };
        const char *name = ++at;
        if (at < end && *at == '#')
            return;
        while (at < end && isNameByte(*at))
            ++at;
        if (at == name || at == end || *at != ';')
            return; // not a reference: the parser stops here
        const QByteArrayView referenced(name, at - name);
        for (const QByteArrayView known : predefined) {
            if (referenced == known)
                return;
        }
        cannotTell();
    }

    void markup()
    {
        const QByteArrayView here = rest();
        if (here.startsWith("<!--")) {
            addNode();
            at += 4;
            skipPast("-->");
        } else if (here.startsWith("<![CDATA[")) {
            addNode();
            at += 9;
            skipPast("]]>");
        } else if (here.startsWith("<?")) {
            processingInstruction();
        } else if (here.startsWith("<!")) {
            declaration();
        } else if (here.startsWith("</")) {
            at += 2;
            skipPast(">");
            if (depth > 0)
                --depth;
        } else {
            ++at;
            startTag();
        }
    }

    void startTag()
    {
        addNode();
        if (++depth > counts.depth)
            counts.depth = depth;
        if (counts.depth > bounds.depth)
            past = true;
        if (attributesDeclared) {
            counts.mostAttributes = qMax(counts.mostAttributes, justPast(bounds.mostAttributes));
            past = past || counts.mostAttributes > bounds.mostAttributes;
        }
        qsizetype attributes = 0;
        while (at < end) {
            if (*at == '"' || *at == '\'') {
                attributeValue();
                // Every attribute the parser takes has exactly one quoted value.
                counts.mostAttributes = qMax(counts.mostAttributes, ++attributes);
                ++counts.attributes;
                past = past || attributes > bounds.mostAttributes
                    || counts.attributes > bounds.attributes;
            } else if (*at == '>') {
                if (at[-1] == '/')
                    --depth;
                ++at;
                return;
            } else {
                ++at;
            }
        }
    }

    // A processing instruction; when it is an XML declaration, the encoding it names decides
    // whether the bytes mean what they show.
    void processingInstruction()
    {
        addNode();
        at += 2;
        const char *const body = at;
        skipPast("?>");
        const QByteArrayView instruction(body, at - body);
        if (instruction.size() < 4 || qstrnicmp(body, "xml", 3) != 0
            || !(isSpace(body[3]) || body[3] == '?'))
            return;
        static constexpr QByteArrayView encodingName = "encoding";
        for (qsizetype found = instruction.indexOf(encodingName); found >= 0;
             found = instruction.indexOf(encodingName, found + encodingName.size())) {
            if (!namesTransparentEncoding(instruction.sliced(found + encodingName.size())))
                cannotTell();
        }
    }

    // Whether the text after "encoding" is = and a quoted name of a byte-transparent encoding.
    static bool namesTransparentEncoding(QByteArrayView text)
    {
        qsizetype i = 0;
        while (i < text.size() && isSpace(text[i]))
            ++i;
        if (i == text.size() || text[i] != '=')
            return false;
        ++i;
        while (i < text.size() && isSpace(text[i]))
            ++i;
        if (i == text.size() || (text[i] != '"' && text[i] != '\''))
            return false;
        const qsizetype close = text.indexOf(text[i], i + 1);
        return close >= 0 && isByteTransparentEncoding(text.sliced(i + 1, close - i - 1));
    }

    // A document type declaration, its internal subset with its own declarations, comments,
    // processing instructions and quoted literals included.
    void declaration()
    {
        markupDeclaration();
        int brackets = 0;
        while (at < end) {
            const QByteArrayView here = rest();
            if (*at == '"' || *at == '\'') {
                skipQuoted();
            } else if (here.startsWith("<!--")) {
                addNode();
                at += 4;
                skipPast("-->");
            } else if (here.startsWith("<?")) {
                addNode();
                at += 2;
                skipPast("?>");
            } else if (*at == '<') {
                markupDeclaration();
            } else if (*at == '%') {
                // A parameter entity can bring in declarations that no byte here shows.
                cannotTell();
                ++at;
            } else if (*at == '[') {
                ++brackets;
                ++at;
            } else if (*at == ']') {
                if (brackets > 0)
                    --brackets;
                ++at;
            } else if (*at == '>' && brackets == 0) {
                ++at;
                return;
            } else {
                ++at;
            }
        }
    }

    void markupDeclaration()
    {
        addNode();
        if (rest().startsWith("<!ATTLIST"))
            attributesDeclared = true;
        at += 2;
    }

    void addNode()
    {
        if (++counts.elements > bounds.elements)
            past = true;
    }

    void cannotTell()
    {
        counts.depth = qMax(counts.depth,
                            bounds.depth < std::numeric_limits<int>::max() ? bounds.depth + 1
                                                                           : bounds.depth);
        past = true;
    }

    const char *at;
    const char *const end;
    const MarkupCounts bounds;
    MarkupCounts counts;
    int depth = 0;
    // An attribute list was declared: defaulted attributes may come with any element.
    bool attributesDeclared = false;
    // A count is past its bound; counting stops.
    bool past = false;
};
} // namespace

qsizetype base64DecodedSize(QByteArrayView base64)
{
    qsizetype characters = 0;
    for (const char c : base64) {
        if (isBase64Character(c))
            ++characters;
    }
    return characters * 6 / 8;
}

MarkupCounts countMarkup(QByteArrayView document, const MarkupCounts &stopAbove)
{
    return MarkupScanner(document, stopAbove).count();
}

int elementDepth(QByteArrayView document, int stopAbove)
{
    constexpr qsizetype unbounded = std::numeric_limits<qsizetype>::max();
    return countMarkup(document, { stopAbove, unbounded, unbounded, unbounded }).depth;
}

std::optional<QByteArray> decodeSetupDocument(QByteArrayView base64)
{
    if (base64DecodedSize(base64) > Limits::setupDocumentBytes) {
        qDebug().noquote() << QStringLiteral("Channel setup document larger than %1 bytes dropped")
                                  .arg(Limits::setupDocumentBytes);
        return std::nullopt;
    }
    QByteArray document
        = QByteArray::fromBase64(QByteArray::fromRawData(base64.data(), base64.size()));
    const MarkupCounts counts
        = countMarkup(document,
                      { Limits::setupDocumentDepth, Limits::setupDocumentElements,
                        Limits::setupElementAttributes, Limits::setupDocumentAttributes });
    QString refusal;
    if (counts.depth > Limits::setupDocumentDepth)
        refusal = QStringLiteral("Channel setup document nested deeper than %1 elements dropped")
                      .arg(Limits::setupDocumentDepth);
    else if (counts.elements > Limits::setupDocumentElements)
        refusal = QStringLiteral("Channel setup document with more than %1 elements dropped")
                      .arg(Limits::setupDocumentElements);
    else if (counts.mostAttributes > Limits::setupElementAttributes)
        refusal = QStringLiteral(
                      "Channel setup document with an element of more than %1 attributes dropped")
                      .arg(Limits::setupElementAttributes);
    else if (counts.attributes > Limits::setupDocumentAttributes)
        refusal = QStringLiteral("Channel setup document with more than %1 attributes dropped")
                      .arg(Limits::setupDocumentAttributes);
    if (!refusal.isEmpty()) {
        qDebug().noquote() << refusal;
        return std::nullopt;
    }
    return document;
}

} // namespace Protocol
