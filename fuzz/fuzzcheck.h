#pragma once

#include <QString>
#include <QtGlobal>
#include <cstdio>
#include <cstdlib>

// A broken property is a finding like a crash: say which one and abort, so libFuzzer keeps the
// input and the replay run fails.
#define FUZZ_CHECK(condition)                                                                      \
    do {                                                                                           \
        if (!(condition)) {                                                                        \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition);     \
            std::abort();                                                                          \
        }                                                                                          \
    } while (false)

namespace Fuzz {
// Drops the debug lines that malformed input makes the client write by the thousand; anything
// fatal still ends the run.
inline void silenceMessages()
{
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &message) {
        if (type == QtFatalMsg) {
            std::fprintf(stderr, "%s\n", qPrintable(message));
            std::abort();
        }
    });
}
} // namespace Fuzz
