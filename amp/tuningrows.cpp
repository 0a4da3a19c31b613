/*
 * Turns the differences between two tuning states into text rows for display. checkRows asks
 * tuningDifferences for the units that differ and passes each one to a rowMaker, which sends it to
 * sub(), system() or channel(). Those read the same field from both states and append rows through
 * add(), word() or filter(), so the rows keep the order of the units. The small text functions
 * above the class turn raw values into words and units, and are passed in as function pointers to
 * suit the field.
 */
#include "tuningrows.h"

#include "channels/speakernames.h"
#include "dspmath/filtermath.h"
#include "languagetables.h"
#include "usbctrl/deviceinfo.h"

#include <cstring>

namespace {

constexpr int kDbPerSlopeStep = 6;
constexpr int kPercent = 100;
// Indexed by source number, so the order of the keys must follow the numbering of the sources.
const char *const kSourceKeys[kSourceCount] = {"high", "low", "bluetooth", "optical", "player"};

QString lang(const char *key)
{
    return getLangText(QString::fromLatin1(key));
}

// Six significant digits: 12345.67 becomes "12345.7". Two floats that differ only beyond that give
// the same text.
QString number(float v)
{
    return QString::number(double(v), 'g', 6);
}

QString withUnit(float v, const char *unit)
{
    return number(v) + QLatin1Char(' ') + QLatin1String(unit);
}

QString onOff(float flag)
{
    return lang(flag > 0 ? "check.on" : "check.off");
}

// As the top bar names it: source 1 is "aux" on the models that have one.
QString sourceName(int source)
{
    if (source == SrcLowLevel && HasAuxInput())
        return lang("aux");
    // A source number outside the table is shown as the bare number instead of being used as an
    // index.
    return source >= 0 && source < kSourceCount ? lang(kSourceKeys[source]) : QString::number(source);
}

QString bandText(const paramfilter &f)
{
    return withUnit(f.freq, "Hz") + QStringLiteral(", ") + withUnit(f.gain, "dB") + QStringLiteral(", Q ") +
           number(f.q) + QStringLiteral(", ") + onOff(f.enable);
}

QString crossoverText(const paramfilter &f)
{
    // A negative slopeRow counts as off; the slope and the family are then left out and only the
    // frequency is kept.
    if (slopeRow(f.enable) < 0)
        return withUnit(f.freq, "Hz") + QStringLiteral(", ") + lang("check.off");
    // Here `enable` counts slope steps of 6 dB, so 4 reads "24 dB/oct", and `q` selects the filter
    // family.
    return withUnit(f.freq, "Hz") + QStringLiteral(", ") + withUnit(f.enable * kDbPerSlopeStep, "dB/oct") +
           QStringLiteral(", ") + QLatin1String(kXoverFamilyNames[familyOf(f.q)]);
}

// Every word of a filter record, for records whose shown fields agree but whose bytes do not.
QString filterWords(const paramfilter &f)
{
    return QStringLiteral("%1 / %2 / %3 / %4 / %5")
        .arg(number(f.enable), number(f.freq), number(f.gain), number(f.q), number(f.type));
}

// Keeps references to both states, not copies, so they must outlive it; checkRows uses it within a
// single call.
class rowMaker {
public:
    rowMaker(const tuningState &screen, const tuningState &amp) : m_screen(screen), m_amp(amp) {}

    void add(const QString &channel, const QString &field, const QString &screen, const QString &amp)
    {
        m_rows.append({channel, field, screen, amp});
    }
    // One row when the two values differ by any bit.
    void word(const QString &channel, const QString &field, float s, float a, QString (*text)(float))
    {
        // Compares bytes, not values: 0.0 and -0.0 count as different, and two NaNs with the same
        // bits as equal.
        if (std::memcmp(&s, &a, sizeof(float)) != 0)
            add(channel, field, text(s), text(a));
    }
    void filter(const QString &channel, const QString &field, const paramfilter &s, const paramfilter &a,
                QString (*text)(const paramfilter &))
    {
        QString shownS = text(s), shownA = text(a);
        // The short text leaves out some words; bandText, for one, omits `type`. Two bands that
        // differ only there would read alike, so the row falls back to all five words.
        if (shownS == shownA) {
            shownS = filterWords(s);
            shownA = filterWords(a);
        }
        add(channel, field, shownS, shownA);
    }
    void unit(const tuningUnit &u);
    QVector<checkRow> rows() const { return m_rows; }

private:
    void system(tuningUnitKind kind);
    void channel(const tuningUnit &u);
    void sub();

    const tuningState &m_screen;
    const tuningState &m_amp;
    QVector<checkRow> m_rows;
};

QString level(float v)
{
    return withUnit(v, "dB");
}
QString delay(float v)
{
    return withUnit(v, "ms");
}
QString phase(float v)
{
    return number(v) + QChar(0x00B0);
}
QString percent(float v)
{
    return number(v * kPercent) + QStringLiteral(" %");
}

// SubInfo is tested first, so its channel number is never looked at. For the other kinds a
// negative channel means a system-wide unit; the rest use it as an array index.
void rowMaker::unit(const tuningUnit &u)
{
    if (u.kind == tuningUnitKind::SubInfo)
        sub();
    else if (u.channel < 0)
        system(u.kind);
    else
        channel(u);
}

void rowMaker::system(tuningUnitKind kind)
{
    const QString where = lang("check.system");
    const tvam_sys &s = m_screen.param.sys;
    const tvam_sys &a = m_amp.param.sys;
    // The source is a unit of its own and gets its row without another comparison; any other
    // system kind checks the four level and switch fields.
    if (kind == tuningUnitKind::InSource) {
        add(where, lang("check.source"), sourceName(s.inSrc), sourceName(a.inSrc));
        return;
    }
    word(where, lang("check.mainLevel"), s.vol_output, a.vol_output, level);
    word(where, lang("check.mainOn"), s.on_output, a.on_output, onOff);
    word(where, lang("check.inputLevel"), s.vol_input, a.vol_input, level);
    word(where, lang("check.inputOn"), s.on_input, a.on_input, onOff);
}

void rowMaker::channel(const tuningUnit &u)
{
    const QString where = QString::number(u.channel + 1);
    const tvam_outchn &s = m_screen.param.scene.outchn[u.channel];
    const tvam_outchn &a = m_amp.param.scene.outchn[u.channel];
    const int source = m_screen.param.sys.inSrc;
    switch (u.kind) {
    case tuningUnitKind::OutChnVol:
        word(where, lang("check.level"), s.volOut, a.volOut, level);
        word(where, lang("check.delay"), s.delay, a.delay, delay);
        word(where, lang("check.phase"), s.phase, a.phase, phase);
        word(where, lang("check.outputOn"), s.enable, a.enable, onOff);
        word(where, lang("check.bypass"), s.eq_bypass, a.eq_bypass, onOff);
        break;
    case tuningUnitKind::ChannelName:
        // The name comes from the id alone, so the id and the extension follow in brackets to keep
        // a difference in the extension visible.
        add(where, lang("check.speaker"),
            speakerName(s.channelNameId) +
                QStringLiteral(" (%1/%2)").arg(s.channelNameId).arg(s.channelNameExt),
            speakerName(a.channelNameId) +
                QStringLiteral(" (%1/%2)").arg(a.channelNameId).arg(a.channelNameExt));
        break;
    case tuningUnitKind::Hpf:
        filter(where, lang("check.hpf"), s.hpf, a.hpf, crossoverText);
        break;
    case tuningUnitKind::Lpf:
        filter(where, lang("check.lpf"), s.lpf, a.lpf, crossoverText);
        break;
    case tuningUnitKind::PeqBand:
        filter(where, lang("check.band").arg(u.index + 1), s.peq[u.index], a.peq[u.index], bandText);
        break;
    case tuningUnitKind::InEnables:
        // One unit covers all inputs of the channel, so each is compared here. Only on or off
        // counts: 1 against 2 adds no row.
        for (int i = 0; i < sourceInputCount(source); ++i) {
            const bool on = *inEnableOf(&s, source, i) > 0;
            if (on != (*inEnableOf(&a, source, i) > 0))
                add(where, lang("check.mixOn").arg(i + 1), onOff(on), onOff(!on));
        }
        break;
    case tuningUnitKind::InLevel:
        for (int i = 0; i < sourceInputCount(source); ++i) {
            // The unit's index is a router input, while the rows count the source's own inputs
            // from 1, so the loop looks for those that map to it.
            if (levelRouterInput(source, i) == u.index)
                add(where, lang("check.mixLevel").arg(i + 1), level(*inLevelOf(&s, source, i)),
                    level(*inLevelOf(&a, source, i)));
        }
        break;
    default:
        break;
    }
}

void rowMaker::sub()
{
    const QString where = lang("check.sub");
    const tvam_w5param &s = m_screen.w5;
    const tvam_w5param &a = m_amp.w5;
    // Earlier units may already have left rows, so only a count taken here can show whether this
    // record added one.
    const int before = m_rows.size();
    word(where, lang("check.subOn"), s.subOn, a.subOn, onOff);
    if (s.subSource != a.subSource)
        add(where, lang("check.subSource"), sourceName(s.subSource), sourceName(a.subSource));
    word(where, lang("check.subGain"), s.subGain, a.subGain, percent);
    if (m_rows.size() == before) {
        // Only words the record carries without a control of their own differ.
        auto words = [](const tvam_w5param &w) {
            // Eight hex digits padded with zeros: 255 reads "000000ff".
            return QStringLiteral("%1 %2 %3")
                .arg(w.reserved4[0], 8, 16, QLatin1Char('0'))
                .arg(w.reserved4[1], 8, 16, QLatin1Char('0'))
                .arg(w.reserved4[2], 8, 16, QLatin1Char('0'));
        };
        add(where, lang("check.subRecord"), words(s), words(a));
    }
}

} // namespace

QVector<checkRow> checkRows(const tuningState &screen, const tuningState &amplifier, int channels)
{
    rowMaker maker(screen, amplifier);
    // The amplifier goes first here as the held state, the reverse of rowMaker's order.
    for (const tuningUnit &u : tuningDifferences(amplifier, screen, channels))
        maker.unit(u);
    return maker.rows();
}
