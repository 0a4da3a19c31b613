// Live-edit keys of any content, as `sorvanti-cli set` takes them: what parses and fits the model is
// applied with the console's link rules, and every command it sends stays within the model's channels
// and carries values the console's editors could have sent. A refusal is a printable line.
//
// Input: byte 0 picks the model (among those the console serves: the tool changes no other), byte 1
// whether links apply, the next 24 bytes the Link X and Link EQ groups of the twelve channels; the rest
// is the assignments, one a line (blank lines left out, as a shell leaves out empty words).

#include "fuzzapp.h"
#include "fuzzchecks.h"
#include "fuzzinput.h"
#include "fuzzmodels.h"
#include "fuzzsound.h"

#include "storage/linktables.h"
#include "tuning/liveedit.h"
#include "usbctrl/deviceinfo.h"

#include <QHash>

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace {

constexpr int kGroups = 7; // none and 1..6
constexpr int kMaxAssignments = 64;

const QVector<uint32_t> &servicedModels()
{
    static const QVector<uint32_t> models = [] {
        QVector<uint32_t> v;
        for (uint32_t m : fuzz::modelIds())
            if (isServicedModel(m))
                v << m;
        return v;
    }();
    return models;
}

const tuningState &heldFor(uint32_t model)
{
    static QHash<uint32_t, tuningState> states;
    auto it = states.find(model);
    if (it == states.end()) {
        it = states.insert(model, fuzz::demoTuning(model));
        fuzz::expect(fuzz::unsoundFields(*it, outputChannelCountOf(model)).isEmpty(),
                     "the demo tuning is sound");
    }
    return *it;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::app();
    fuzz::input in(data, size);
    const uint32_t model = servicedModels().at(in.byte() % servicedModels().size());
    const bool links = in.byte() & 1u;
    for (int ci = 0; ci < kChannelCount; ++ci)
        linkX[ci] = in.byte() % kGroups;
    for (int ci = 0; ci < kChannelCount; ++ci)
        linkEQ[ci] = in.byte() % kGroups;
    std::fill(std::begin(linkBTL), std::end(linkBTL), 0);
    // As the tool does after reading the amplifier: no tie reaches past its channels.
    applyModelChannelCounts(model);
    const int outputs = outputChannelCountOf(model);

    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(in.rest()), int(in.remaining()));
    const QStringList assignments = text.split(QLatin1Char('\n'), Qt::SkipEmptyParts).mid(0, kMaxAssignments);
    QVector<liveedit::edit> edits;
    for (const QString &a : assignments) {
        liveedit::edit e;
        QString why;
        if (!liveedit::parse(a, &e, &why)) {
            fuzz::expect(fuzz::printable(why), "a refusal is one printable line");
            return 0;
        }
        if (!liveedit::fitsModel(e, model, &why)) {
            fuzz::expect(fuzz::printable(why), "a refusal is one printable line");
            return 0;
        }
        edits << e;
    }

    const tuningState &before = heldFor(model);
    tuningState state = before;
    QVector<paramCommand> commands;
    for (const liveedit::edit &e : edits)
        commands += liveedit::apply(e, &state, links);
    tuningState carried = before;
    QString why;
    fuzz::expect(fuzz::carriedBy(commands, outputs, &carried, &why), "the commands stay within the model");
    fuzz::expect(fuzz::unsoundFields(carried, outputs).isEmpty(), "the commands carry sound values");
    return 0;
}
