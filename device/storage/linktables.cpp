#include "storage/linktables.h"

#include "storage/programfolder.h"
#include "usbctrl/deviceinfo.h"
#include "usbctrl/wholefile.h"

#include <QFile>
#include <QtEndian>

#include <algorithm>
#include <cstring>

int32_t linkX[kChannelCount] = {};
int32_t linkEQ[kChannelCount] = {};
int32_t linkBTL[kChannelCount] = {};

namespace {

// The file as last read (all zero until then), so that what we do not own goes back out untouched.
int32_t configImage[kConfigWords] = {};

bool validChannel(int ch)
{
    return ch >= 0 && ch < kChannelCount;
}

// Common shape of both tests: a shared non-zero group in `table`, or a shared bridge.
bool tiedBy(const int32_t *table, int c, int i)
{
    if (!validChannel(c) || !validChannel(i) || i == c || i >= currentOutputChannelCount())
        return false;
    if (table[c] > 0 && table[i] == table[c])
        return true;
    return linkBTL[c] > 0 && linkBTL[i] == linkBTL[c];
}

QVector<int> tiedChannels(const int32_t *table, int c)
{
    QVector<int> tied;
    for (int i = 0; i < kChannelCount; ++i) {
        if (tiedBy(table, c, i))
            tied.append(i);
    }
    return tied;
}

// A damaged file could hold any number; the strips index their colour table with it.
int32_t groupFromFile(int32_t word, const char *table, int ch)
{
    const int32_t group = qFromLittleEndian(word);
    if (group >= 0 && group <= kLinkGroupMax)
        return group;
    qDebug("loadconfigfile %s[%d]=%d out of range, read as 0", table, ch, group);
    return 0;
}

} // namespace

bool isXTied(int c, int i)
{
    return tiedBy(linkX, c, i);
}

bool isEQTied(int c, int i)
{
    return tiedBy(linkEQ, c, i);
}

QVector<int> xTiedChannels(int c)
{
    return tiedChannels(linkX, c);
}

QVector<int> eqTiedChannels(int c)
{
    return tiedChannels(linkEQ, c);
}

bool loadConfigFile()
{
    QFile file(programFilePath(QLatin1String(kConfigFileName)));
    QByteArray bytes;
    if (file.open(QIODevice::ReadOnly))
        bytes = file.read(kConfigFileBytes);
    file.close();

    if (bytes.size() != kConfigFileBytes) {
        qDebug("loadconfigfile: %d bytes read, starting without links", int(bytes.size()));
        std::fill(std::begin(linkX), std::end(linkX), 0);
        std::fill(std::begin(linkEQ), std::end(linkEQ), 0);
        std::fill(std::begin(linkBTL), std::end(linkBTL), 0);
        // Nothing usable was read, so there is nothing to carry either.
        std::fill(std::begin(configImage), std::end(configImage), 0);
        saveConfigFile();
        return false;
    }

    std::memcpy(configImage, bytes.constData(), kConfigFileBytes);
    // All twelve, whatever the model: a smaller model must not lose the groups of a larger one.
    for (int i = 0; i < kChannelCount; ++i) {
        linkX[i] = groupFromFile(configImage[kConfigLinkXWord + i], "linkX", i);
        linkEQ[i] = groupFromFile(configImage[kConfigLinkEQWord + i], "linkEQ", i);
    }
    qDebug("loadconfigfile ok ...");
    return true;
}

bool saveConfigFile()
{
    const int n = std::clamp(currentOutputChannelCount(), 0, kChannelCount);
    for (int i = 0; i < n; ++i) {
        configImage[kConfigLinkXWord + i] = qToLittleEndian(linkX[i]);
        configImage[kConfigLinkEQWord + i] = qToLittleEndian(linkEQ[i]);
    }

    const QString path = programFilePath(QLatin1String(kConfigFileName));
    // A failed write keeps the previous file whole.
    const wholefile::outcome out =
        wholefile::write(path, reinterpret_cast<const char *>(configImage), kConfigFileBytes);
    if (!out.ok()) {
        qDebug("saveconfigfile failed: %s", qPrintable(out.error));
        return false;
    }
    markFileHidden(path);
    qDebug("saveconfigfile ok ...");
    return true;
}
