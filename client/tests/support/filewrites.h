#pragma once

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <sys/inotify.h>
#include <unistd.h>

// Counts the times a file is written whole, as QSettings does it here: a new copy renamed over
// it. (The copy's close may be reported under the new name too, so closes are not counted.)
// The kernel merges an event into the one before it when both are alike and the first is still
// unread, so two renames onto the file in a row would count once: the copy's move away from its
// own name, unlike each time, is watched as well and keeps them apart.
// Linux only (inotify), and header only, so that the portable support library does not need it:
// only the suites listed as Linux-only include it.
class FileWrites
{
public:
    explicit FileWrites(const QString &file)
        : name(QFileInfo(file).fileName().toUtf8()), fd(inotify_init1(IN_NONBLOCK))
    {
        inotify_add_watch(fd, QFile::encodeName(QFileInfo(file).path()).constData(),
                          IN_MOVED_FROM | IN_MOVED_TO);
    }
    ~FileWrites() { ::close(fd); }
    FileWrites(const FileWrites &) = delete;
    FileWrites &operator=(const FileWrites &) = delete;

    int count()
    {
        alignas(inotify_event) char buffer[64 * 1024];
        ssize_t length;
        while ((length = ::read(fd, buffer, sizeof buffer)) > 0) {
            for (char *at = buffer; at < buffer + length;) {
                const auto *event = reinterpret_cast<const inotify_event *>(at);
                if ((event->mask & IN_MOVED_TO) && event->len > 0 && name == event->name)
                    ++writes;
                at += sizeof(inotify_event) + event->len;
            }
        }
        return writes;
    }

private:
    const QByteArray name;
    const int fd;
    int writes = 0;
};
