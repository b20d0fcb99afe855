#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QtGlobal>

// Every loopback address that a test, fuzz target or benchmark listens on or connects to. The
// whole of 127/8 is loopback, so each user gets a host of its own and all of them can use the
// controller's fixed port side by side. The addresses are 127.B.I.H: H names the user below, I
// tells running instances of one user apart (parallel fuzz jobs), and B is 0 unless
// TORVANE_TEST_NET says otherwise, so that a second checkout moves all of its addresses at once.
// Header only, so that a benchmark can use it without linking the test support.
namespace TestNet {

enum class Host : quint8 {
    Session = 31,
    SessionSilent = 32,
    SessionRefusing = 33,
    ChannelPage = 34,
    ReplyBounds = 51,
    HostileReplies = 52,
    CredentialStore = 61,
    CredentialStoreChild = 62,
    Backpressure = 72,
    BackpressureDeaf = 73,
    BackpressurePair = 74,
    LineReader = 75,
    ControllerSim = 42,
    EndToEnd = 43,
    FuzzReader = 91,
    FuzzSetup = 92,
    ReaderBench = 95,
    PollingBench = 96,
    DataPageBench = 97,
    LeanReaderBench = 98,
    PickerBench = 99,
};

constexpr int instanceCount = 256;

// The second octet of every address, read at each call so that nothing is cached in a global.
inline quint8 base()
{
    const QByteArray text = qgetenv("TORVANE_TEST_NET");
    if (text.isEmpty())
        return 0;
    bool ok = false;
    const int value = text.toInt(&ok);
    // A mistyped base would quietly put two checkouts back on the same addresses.
    if (!ok || value < 0 || value > 255)
        qFatal("TORVANE_TEST_NET must be a number from 0 to 255, not \"%s\"", text.constData());
    return quint8(value);
}

inline QHostAddress address(Host host, int instance = 0)
{
    if (instance < 0 || instance >= instanceCount)
        qFatal("no loopback instance %d", instance);
    return QHostAddress((quint32(127) << 24) | (quint32(base()) << 16) | (quint32(instance) << 8)
                        | quint32(host));
}

inline QString addressText(Host host, int instance = 0)
{
    return address(host, instance).toString();
}

} // namespace TestNet
