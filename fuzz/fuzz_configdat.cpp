// config.dat of any length and content, as the console finds it at start-up: the link groups it reads
// stay within 0..6 whatever the file holds, a file too short to hold the tables is replaced by a fresh
// one, the tie queries stay inside the connected model's channels, and a save followed by a load gives
// back what was read while the words we do not own go back out untouched.
//
// Input: byte 0 picks the connected model (and with it the output count), byte 1 the bridged pairs;
// the rest is the file.

#include "fuzzapp.h"
#include "fuzzmodels.h"

#include "storage/linktables.h"
#include "storage/programfolder.h"
#include "usbctrl/deviceinfo.h"

#include <QFile>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

QByteArray readConfig()
{
    QFile f(programFilePath(QLatin1String(kConfigFileName)));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

int32_t wordAt(const QByteArray &bytes, int word)
{
    int32_t v = 0;
    std::memcpy(&v, bytes.constData() + word * 4, 4);
    return v;
}

void checkTies(int outputs)
{
    for (int c = -1; c <= kChannelCount; ++c) {
        const QVector<int> x = xTiedChannels(c);
        const QVector<int> eq = eqTiedChannels(c);
        for (const QVector<int> *tied : {&x, &eq}) {
            int previous = -1;
            for (int i : *tied) {
                fuzz::expect(i >= 0 && i < outputs && i != c,
                             "a tied channel is another channel of the model");
                fuzz::expect(i > previous, "tied channels come in ascending order");
                previous = i;
            }
        }
        for (int i = -1; i <= kChannelCount; ++i) {
            fuzz::expect(isXTied(c, i) == x.contains(i), "the Link X query and list agree");
            fuzz::expect(isEQTied(c, i) == eq.contains(i), "the Link EQ query and list agree");
            // Between two channels of the model a tie holds both ways.
            if (c < outputs && isXTied(c, i))
                fuzz::expect(isXTied(i, c), "Link X ties both ways");
            if (c < outputs && isEQTied(c, i))
                fuzz::expect(isEQTied(i, c), "Link EQ ties both ways");
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::app();
    if (size < 2)
        return 0;
    applyModelChannelCounts(fuzz::modelByIndex(data[0]));
    const int outputs = currentOutputChannelCount();
    const uint8_t bridges = data[1];
    const QByteArray file(reinterpret_cast<const char *>(data + 2), int(size - 2));
    const QString path = programFilePath(QLatin1String(kConfigFileName));
    fuzz::expect(fuzz::writeFile(path, file.constData(), size_t(file.size())), "config.dat is written");
    // Whatever the last input left: a load must set every entry itself.
    std::fill(std::begin(linkX), std::end(linkX), 99);
    std::fill(std::begin(linkEQ), std::end(linkEQ), -99);
    std::fill(std::begin(linkBTL), std::end(linkBTL), 7);

    const bool read = loadConfigFile();
    fuzz::expect(read == (file.size() >= kConfigFileBytes),
                 "config.dat is read exactly when it holds the tables");
    for (int i = 0; i < kChannelCount; ++i) {
        fuzz::expect(linkX[i] >= 0 && linkX[i] <= kLinkGroupMax, "a Link X group lies in 0..6");
        fuzz::expect(linkEQ[i] >= 0 && linkEQ[i] <= kLinkGroupMax, "a Link EQ group lies in 0..6");
    }
    if (!read) {
        for (int i = 0; i < kChannelCount; ++i)
            fuzz::expect(linkX[i] == 0 && linkEQ[i] == 0 && linkBTL[i] == 0,
                         "a short file starts without ties");
        fuzz::expect(readConfig() == QByteArray(kConfigFileBytes, '\0'),
                     "a short file is replaced by a fresh one");
    } else {
        for (int i = 0; i < kChannelCount; ++i) {
            const int32_t x = wordAt(file, kConfigLinkXWord + i);
            const int32_t eq = wordAt(file, kConfigLinkEQWord + i);
            fuzz::expect(linkX[i] == (x >= 0 && x <= kLinkGroupMax ? x : 0), "Link X is the file's group");
            fuzz::expect(linkEQ[i] == (eq >= 0 && eq <= kLinkGroupMax ? eq : 0),
                         "Link EQ is the file's group");
        }
    }

    // Bridges never come from the file; the input sets some so the queries meet them too.
    std::fill(std::begin(linkBTL), std::end(linkBTL), 0);
    for (int k = 0; k < kChannelCount / 2; ++k) {
        if (bridges & (1u << k))
            linkBTL[2 * k] = linkBTL[2 * k + 1] = k + 1;
    }
    checkTies(outputs);

    int32_t keptX[kChannelCount], keptEQ[kChannelCount];
    std::copy(std::begin(linkX), std::end(linkX), keptX);
    std::copy(std::begin(linkEQ), std::end(linkEQ), keptEQ);
    fuzz::expect(saveConfigFile(), "config.dat is saved");
    const QByteArray saved = readConfig();
    fuzz::expect(saved.size() == kConfigFileBytes, "the saved file holds exactly the tables");
    for (int w = 0; w < kConfigWords; ++w) {
        const int table = w / kConfigWordsPerTable;
        const int ch = w % kConfigWordsPerTable;
        const bool owned = table != 1 && ch < outputs;
        if (owned) {
            const int32_t group = table == 0 ? keptX[ch] : keptEQ[ch];
            fuzz::expect(wordAt(saved, w) == group, "a saved group is the one in the table");
        } else {
            const int32_t was = read ? wordAt(file, w) : 0;
            fuzz::expect(wordAt(saved, w) == was, "a word we do not own goes back out as it was read");
        }
    }
    fuzz::expect(loadConfigFile(), "the saved file is read back");
    fuzz::expect(std::equal(std::begin(linkX), std::end(linkX), keptX) &&
                     std::equal(std::begin(linkEQ), std::end(linkEQ), keptEQ),
                 "a save and a load keep what was read");
    return 0;
}
