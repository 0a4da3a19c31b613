#pragma once

// Small helpers the suites share for looking at images, scenes and files byte by byte.

#include "usbctrl/tvamparam.h"

#include <QByteArray>
#include <QFile>
#include <QRandomGenerator>
#include <QString>

template <typename T> QByteArray bytesOf(const T &v)
{
    return QByteArray(reinterpret_cast<const char *>(&v), int(sizeof(T)));
}

// A scene in which every channel, band and reserved word is recognisable, and which differs by level.
inline tvam_scene markedScene(float level)
{
    tvam_scene s;
    initDefaultScene(&s);
    for (int ci = 0; ci < kChannelCount; ++ci) {
        s.outchn[ci].volOut = level - ci;
        s.outchn[ci].chnReserved[ci % 8] = 0xC0DE0000u + uint32_t(ci);
        s.outchn[ci].channelNameExt = 0x7F000000 + ci;
        s.outchn[ci].peq[ci].gain = level / 2;
    }
    s.sceneReserved = 0x5CE11E55u ^ uint32_t(int(level));
    return s;
}

// A file's whole content; empty when it cannot be read.
inline QByteArray readRaw(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Writes exactly `bytes`; false when any of it did not reach the file.
inline bool writeRaw(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// `size` bytes of repeatable noise, e.g. a firmware image.
inline QByteArray imageOf(int size, quint32 seed)
{
    QByteArray bytes(size, '\0');
    QRandomGenerator gen(seed);
    for (char &b : bytes)
        b = char(gen.bounded(256));
    return bytes;
}
