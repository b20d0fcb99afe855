#include "setupdocumentcheck.h"

#include "protocollimits.h"

#include <QDebug>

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

// Scans one pass over a document; every skip ends just after what it skips, or at the end of
// the document when that never comes (the parser then stops there too).
class NestingScanner
{
public:
    NestingScanner(QByteArrayView document, int deepestAllowed)
        : at(document.data()), end(document.data() + document.size()), stopAbove(deepestAllowed)
    { }

    int deepest()
    {
        while (at < end && reached <= stopAbove) {
            if (*at == '&')
                entityReference();
            else if (*at == '<')
                markup();
            else
                ++at;
        }
        return reached;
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
        reached = stopAbove + 1;
    }

    void markup()
    {
        const QByteArrayView here = rest();
        if (here.startsWith("<!--")) {
            at += 4;
            skipPast("-->");
        } else if (here.startsWith("<![CDATA[")) {
            at += 9;
            skipPast("]]>");
        } else if (here.startsWith("<?")) {
            at += 2;
            skipPast("?>");
        } else if (here.startsWith("<!")) {
            at += 2;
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
        reached = qMax(reached, ++depth);
        while (at < end) {
            if (*at == '"' || *at == '\'') {
                skipQuoted();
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

    // A document type declaration, its internal subset with its own comments, processing
    // instructions and quoted literals included.
    void declaration()
    {
        int brackets = 0;
        while (at < end) {
            const QByteArrayView here = rest();
            if (*at == '"' || *at == '\'') {
                skipQuoted();
            } else if (here.startsWith("<!--")) {
                at += 4;
                skipPast("-->");
            } else if (here.startsWith("<?")) {
                at += 2;
                skipPast("?>");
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

    const char *at;
    const char *const end;
    const int stopAbove;
    int depth = 0;
    int reached = 0;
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

int elementDepth(QByteArrayView document, int stopAbove)
{
    return NestingScanner(document, stopAbove).deepest();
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
    if (elementDepth(document, Limits::setupDocumentDepth) > Limits::setupDocumentDepth) {
        qDebug().noquote() << QStringLiteral(
                                  "Channel setup document nested deeper than %1 elements dropped")
                                  .arg(Limits::setupDocumentDepth);
        return std::nullopt;
    }
    return document;
}

} // namespace Protocol
