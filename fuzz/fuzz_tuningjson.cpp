// A JSON tuning of any content, as `sorvanti-cli apply` reads it: nothing crashes, a refusal is a
// printable line, and a file whose values are sound brings the amplifier there with commands that stay
// within the model's channels and carry only sound values: exactly what the tuning engine says they
// set. (That a dump reads back as the same tuning is fuzz_tuningdump's part: a dump is a whole tuning,
// too large to write and read for every input here.)
//
// Input: the file's text. Its length picks the model.

#include "fuzzapp.h"
#include "fuzzchecks.h"
#include "fuzzmodels.h"
#include "fuzzsound.h"

#include "tuning/tuningjson.h"
#include "usbctrl/deviceinfo.h"

#include <QHash>

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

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

bool same(const tuningState &a, const tuningState &b)
{
    return std::memcmp(&a, &b, sizeof(tuningState)) == 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::app();
    const QByteArray text = QByteArray::fromRawData(reinterpret_cast<const char *>(data), int(size));
    uint32_t model = fuzz::modelByIndex(unsigned(size));
    if (!isServicedModel(model))
        model = fuzz::kDemoModel;
    const int outputs = outputChannelCountOf(model);
    const tuningState &held = heldFor(model);
    tuningState wanted = held;
    QString why;
    if (!tuningjson::overlayText(text, &wanted, &why)) {
        fuzz::expect(fuzz::printable(why), "a refusal is one printable line");
        fuzz::expect(same(wanted, held), "a refused file changes nothing");
        return 0;
    }
    // What the check of a tuning's values refuses never reaches the engine.
    if (!fuzz::unsoundFields(wanted, outputs).isEmpty())
        return 0;
    const QVector<paramCommand> commands = tuningCommands(held, wanted, outputs);
    tuningState carried = held;
    fuzz::expect(fuzz::carriedBy(commands, outputs, &carried, &why), "the commands stay within the model");
    fuzz::expect(fuzz::unsoundFields(carried, outputs).isEmpty(), "the commands carry sound values");
    tuningState reached = held;
    applyTuning(&reached, wanted, outputs);
    fuzz::expect(same(carried, reached), "the commands set what the engine says they set");
    return 0;
}
