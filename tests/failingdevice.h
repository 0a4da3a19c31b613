#pragma once

// A device that passes the first bytes written to it on to a real file and then fails, as a full disk
// or a pulled memory stick does half-way through a save. Installed through the whole-file writer's
// device hook, it makes the write of one chosen path fail, so that a test can check what the old file
// at that very path looks like afterwards.

#include "usbctrl/wholefile.h"

#include <QIODevice>
#include <QString>

#include <algorithm>
#include <memory>

class failingdevice : public QIODevice {
public:
    failingdevice(QIODevice *file, qint64 bytesBeforeFault, qint64 *passed)
        : m_file(file), m_left(bytesBeforeFault), m_passed(passed)
    {
        open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    }

    // Makes every write of `path` fail after `bytesBeforeFault` bytes; *passed counts the bytes that
    // got through, so a test can tell a fault half-way from a write that never started.
    static void failWritesOf(const QString &path, qint64 bytesBeforeFault, qint64 *passed)
    {
        *passed = 0;
        wholefile::setDeviceHook([=](const QString &target, QIODevice *file) -> std::unique_ptr<QIODevice> {
            if (target != path)
                return nullptr;
            return std::make_unique<failingdevice>(file, bytesBeforeFault, passed);
        });
    }
    static void healAll() { wholefile::setDeviceHook({}); }

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *data, qint64 len) override
    {
        if (m_left <= 0) {
            setErrorString(QStringLiteral("No space left on device"));
            return -1;
        }
        const qint64 n = m_file->write(data, std::min(len, m_left));
        if (n > 0) {
            m_left -= n;
            *m_passed += n;
        }
        return n;
    }

private:
    QIODevice *m_file;
    qint64 m_left;
    qint64 *m_passed;
};
