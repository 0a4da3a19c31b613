// Measured-EQ text of any content, as the console's Import EQ filters and `sorvanti-cli eq import`
// read it: nothing crashes, every refusal is a printable line naming a line of the file, and a file
// that is accepted puts only sound values into the bands of the channel it is imported into (and
// nothing anywhere else), which the tuning engine then sends as band commands for that channel alone.
//
// Input: the file's bytes. Their count picks the channel.

#include "fuzzapp.h"
#include "fuzzchecks.h"
#include "fuzzmodels.h"
#include "fuzzsound.h"

#include "tuning/eqimport.h"
#include "usbctrl/deviceinfo.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

const tuningState &held()
{
    static const tuningState state = [] {
        fuzz::app();
        const tuningState s = fuzz::demoTuning(fuzz::kDemoModel);
        fuzz::expect(fuzz::unsoundFields(s, outputChannelCountOf(fuzz::kDemoModel)).isEmpty(),
                     "the demo tuning is sound");
        return s;
    }();
    return state;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const tuningState &before = held();
    const int outputs = outputChannelCountOf(fuzz::kDemoModel);
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), int(size));
    const eqimport::result r = eqimport::parseBytes(bytes);

    const int lines = bytes.count('\n') + 1;
    for (const eqimport::problem &p : r.errors) {
        fuzz::expect(p.line >= 0 && p.line <= lines, "a refusal names a line of the file");
        fuzz::expect(fuzz::printable(p.text()), "a refusal is one printable line");
    }
    if (r.hasPreamp) {
        fuzz::expect(std::isfinite(r.preampDb), "a preamp read is a number");
        fuzz::expect(fuzz::printable(r.preampNote()), "the preamp note is one printable line");
    }
    if (!r.ok())
        return 0;
    fuzz::expect(!r.filters.isEmpty() && r.filters.size() <= eqimport::kMaxFilters,
                 "an accepted file holds 1 to 31 filters");

    const int ci = int(size % size_t(outputs));
    tuningState wanted = before;
    fuzz::expect(eqimport::applyToChannel(&wanted.param, ci, r.filters), "an accepted file is applied");
    fuzz::expect(fuzz::unsoundFields(wanted, outputs).isEmpty(), "the bands hold sound values");
    // Nothing but the channel's bands' switch, frequency, gain and Q moved.
    tuningState rest = wanted;
    for (int b = 0; b < kPeqBands; ++b) {
        paramfilter &f = rest.param.scene.outchn[ci].peq[b];
        const paramfilter &was = before.param.scene.outchn[ci].peq[b];
        f = paramfilter{was.enable, was.freq, was.gain, was.q, f.type};
    }
    fuzz::expect(std::memcmp(&rest, &before, sizeof(tuningState)) == 0, "nothing else of the tuning moved");

    const QVector<paramCommand> commands = tuningCommands(before, wanted, outputs);
    tuningState carried = before;
    QString why;
    fuzz::expect(fuzz::carriedBy(commands, outputs, &carried, &why), "the commands address the model");
    for (const paramCommand &c : commands)
        fuzz::expect(c.code == CmdCode_PeqBand && int(c.payload.words[0]) == ci,
                     "only the channel's bands are sent");
    fuzz::expect(fuzz::unsoundFields(carried, outputs).isEmpty(), "the commands carry sound values");
    return 0;
}
