#pragma once

#include "channeldefinition.h"

#include <QHash>
#include <QList>

// The channels the simulator offers: the bench's own ones plus any number of synthetic
// sensors for load tests. Keys and names deliberately hold spaces, ":", ";", "%" and
// non-ASCII letters, so that every consumer has to get the percent-encoding right.
class ChannelCatalogue
{
public:
    explicit ChannelCatalogue(int extraChannels = 0);

    const QList<ChannelDefinition> &channels() const { return definitions; }
    const ChannelDefinition *find(const QString &key) const;

    // The whole "LIST-CHANNELS" reply line (without its line feed); its word 2 holds key:name
    // pairs joined by ";", both percent-encoded.
    QByteArray listReply() const;
    // The whole "CHANNEL-SETUP" reply line for one of the channels (without its line feed).
    QByteArray setupReply(const ChannelDefinition &definition) const;

private:
    void add(const ChannelDefinition &definition);

    QList<ChannelDefinition> definitions;
    QHash<QString, qsizetype> indexByKey;
    // Built at the first request and kept: every console asks for the same ones at each login,
    // and a document costs far more to build than its reply to send. Bounded by the channels.
    // Sockets share these lines instead of copying them into what they have to send.
    mutable QByteArray cachedListReply;
    mutable QHash<QString, QByteArray> setupReplies;
};
