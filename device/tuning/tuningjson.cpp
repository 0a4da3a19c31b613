/*
 * Writes a tuning as JSON and lays a JSON document over an existing tuning. Tables of field name,
 * offset and type drive both directions, so the writer and the reader agree on names and layout.
 * Reading passes a path down through the nested objects; the first refusal stores one message with
 * that path and returns false through all callers. The document is applied to a copy, which
 * replaces the caller's tuning once everything has been accepted. What the document does not
 * mention keeps the value the tuning had.
 */
#include "tuning/tuningjson.h"

#include "tuning/echotext.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstring>

namespace tuningjson {

namespace {

// Each kind is four bytes wide, and the array steps in writeFields and reader::fields count on
// that. A kind of another size needs both changed.
enum class kind { F32, I32, U32 };

// Describes one member of a record by its byte offset from the record's start. The name is the
// JSON key in both directions.
struct field {
    const char *name;
    size_t offset;
    kind k;
    int count; // 0: one value; n: an array of n
};

// The one NaN pattern written as plain "nan"; any other carries its bits along.
constexpr uint32_t kQuietNan = 0x7fc00000;
// As the bits of a float, the sign bit alone is -0.0.
constexpr uint32_t kSignBit = 0x80000000;
// JSON has no numbers for NaN and infinity, so these values travel as strings. The reader compares
// them exactly, including upper and lower case.
const QString kNan = QStringLiteral("nan");
const QString kNanPrefix = QStringLiteral("nan:");
const QString kInf = QStringLiteral("inf");
const QString kMinusInf = QStringLiteral("-inf");
const QString kMinusZero = QStringLiteral("-0");
constexpr int kFloatDigits = 9; // enough for any float to read back exactly
// Halfway between the largest float and the next power of two: a double from here on rounds to
// infinity as a float, anything below to a finite float.
const double kFloatRoundsToInfinity = double(FLT_MAX) + std::ldexp(1.0, FLT_MAX_EXP - FLT_MANT_DIG - 1);

// Numbers from 1 that the writer adds to the elements of the channel and band arrays. They are no
// members of the records, so reading has to list them as handled or they would be refused as
// unknown fields.
const char kChannelKey[] = "channel";
const char kBandKey[] = "band";

// The member's name becomes the JSON key, so renaming a member changes the file format: files with
// the old key would be refused with "no such field".
#define F(rec, name)                                                                                         \
    {                                                                                                        \
#name, offsetof(rec, name), kind::F32, 0                                                             \
    }
// The count is given by hand and must equal the member's own length. Reading and writing step
// through n words without looking at the member's size, so a larger n would run into the next
// member.
#define FA(rec, name, n)                                                                                     \
    {                                                                                                        \
#name, offsetof(rec, name), kind::F32, n                                                             \
    }
#define I(rec, name)                                                                                         \
    {                                                                                                        \
#name, offsetof(rec, name), kind::I32, 0                                                             \
    }
#define U(rec, name)                                                                                         \
    {                                                                                                        \
#name, offsetof(rec, name), kind::U32, 0                                                             \
    }
#define UA(rec, name, n)                                                                                     \
    {                                                                                                        \
#name, offsetof(rec, name), kind::U32, n                                                             \
    }

const field kFilterFields[] = {F(paramfilter, enable), F(paramfilter, freq), F(paramfilter, gain),
                               F(paramfilter, q), F(paramfilter, type)};
// The filters are left out because they are nested objects: channelObject writes them and
// reader::channel reads them.
const field kChannelFields[] = {
    F(tvam_outchn, volOut),
    F(tvam_outchn, delay),
    F(tvam_outchn, phase),
    F(tvam_outchn, enable),
    F(tvam_outchn, eq_bypass),
    FA(tvam_outchn, inLevels0, kWideSourceInputs),
    FA(tvam_outchn, inEnables0, kWideSourceInputs),
    FA(tvam_outchn, inLevels1, kWideSourceInputs),
    FA(tvam_outchn, inEnables1, kWideSourceInputs),
    FA(tvam_outchn, inLevels2, kNarrowSourceInputs),
    FA(tvam_outchn, inEnables2, kNarrowSourceInputs),
    FA(tvam_outchn, inLevels3, kNarrowSourceInputs),
    FA(tvam_outchn, inEnables3, kNarrowSourceInputs),
    FA(tvam_outchn, inLevels4, kNarrowSourceInputs),
    FA(tvam_outchn, inEnables4, kNarrowSourceInputs),
    UA(tvam_outchn, chnReserved, 8),
    I(tvam_outchn, channelNameId),
    I(tvam_outchn, channelNameExt),
};
// The channel array is left out here and handled by toJson and overlay.
const field kSceneFields[] = {U(tvam_scene, sceneReserved)};
const field kSysFields[] = {F(tvam_sys, vol_input),  F(tvam_sys, vol_output),       F(tvam_sys, on_input),
                            F(tvam_sys, on_output),  UA(tvam_sys, sysReserved, 15), I(tvam_sys, inSrc),
                            I(tvam_sys, sceneIndex), U(tvam_sys, sceneMask),        U(tvam_sys, modelId),
                            U(tvam_sys, Version)};
const field kW5Fields[] = {I(tvam_w5param, present),       F(tvam_w5param, subOn),
                           I(tvam_w5param, subSource),     F(tvam_w5param, subGain),
                           UA(tvam_w5param, reserved4, 3), U(tvam_w5param, tag),
                           U(tvam_w5param, reserved8),     FA(tvam_w5param, reserved9, 3)};

#undef F
#undef FA
#undef I
#undef U
#undef UA

// Chooses between a number and a string so that the float can be read back exactly. The order
// matters: NaN and infinity must be gone before the digit loop, whose comparison a NaN can never
// meet.
QJsonValue floatValue(float f)
{
    // The bits are needed because comparing floats cannot tell -0.0 from 0.0, nor one NaN from
    // another.
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof(bits));
    // Bits 7fc00000 give "nan"; bits 7fc00001 give "nan:7fc00001".
    if (std::isnan(f))
        return bits == kQuietNan ? kNan : kNanPrefix + QString::number(bits, 16);
    if (std::isinf(f))
        return f > 0 ? kInf : kMinusInf;
    if (bits == kSignBit)
        return kMinusZero;
    // Looks for the shortest decimal that becomes the same float. The float nearest 0.1 is written
    // as 0.1 and not as 0.10000000149011612.
    for (int digits = 1; digits < kFloatDigits; ++digits) {
        const double shorter = QString::number(double(f), 'g', digits).toDouble();
        if (float(shorter) == f)
            return shorter;
    }
    // No shorter form led back to the float, so its exact value is written.
    return double(f);
}

QJsonValue wordValue(const uint8_t *at, kind k)
{
    switch (k) {
    case kind::F32: {
        float f;
        // Copied bytewise because the address is computed from a byte offset and is not a typed
        // pointer.
        std::memcpy(&f, at, sizeof(f));
        return floatValue(f);
    }
    case kind::I32: {
        int32_t v;
        std::memcpy(&v, at, sizeof(v));
        // A double holds every 32-bit integer exactly, so nothing is lost here or in the unsigned
        // case below.
        return double(v);
    }
    case kind::U32:
        break;
    }
    uint32_t v;
    std::memcpy(&v, at, sizeof(v));
    return double(v);
}

// The table must belong to the record's type: the record arrives as a void pointer, and the
// compiler cannot notice a table of another struct. Keys already in the object stay, unless a
// field has the same name.
template <size_t N> void writeFields(QJsonObject &o, const void *record, const field (&fields)[N])
{
    const auto *base = static_cast<const uint8_t *>(record);
    for (const field &f : fields) {
        if (f.count == 0) {
            o.insert(QLatin1String(f.name), wordValue(base + f.offset, f.k));
            continue;
        }
        QJsonArray a;
        for (int i = 0; i < f.count; ++i)
            a.append(wordValue(base + f.offset + 4 * size_t(i), f.k));
        o.insert(QLatin1String(f.name), a);
    }
}

QJsonObject filterObject(const paramfilter &pf)
{
    QJsonObject o;
    writeFields(o, &pf, kFilterFields);
    return o;
}

QJsonObject channelObject(const tvam_outchn &c, int ci)
{
    QJsonObject o;
    // Names the record, so that a file may later list some channels only, or in another order; see
    // reader::indexOf.
    o.insert(QLatin1String(kChannelKey), ci + 1);
    writeFields(o, &c, kChannelFields);
    QJsonArray bands;
    for (int b = 0; b < kPeqBands; ++b) {
        QJsonObject band = filterObject(c.peq[b]);
        // Added after the filter's own fields because filterObject also serves the crossovers,
        // which have no number.
        band.insert(QLatin1String(kBandKey), b + 1);
        bands.append(band);
    }
    o.insert(QStringLiteral("peq"), bands);
    o.insert(QStringLiteral("hpf"), filterObject(c.hpf));
    o.insert(QStringLiteral("lpf"), filterObject(c.lpf));
    return o;
}

// Reading: each step knows its path, so a refusal can say where.
class reader {
public:
    // Keeps the caller's pointer without owning it. It must not be null, since a refusal writes
    // through it; on success the string is left as it was.
    explicit reader(QString *why) : m_why(why) {}

    // Returns false so that a check can end with `return fail(...)`. A message looks like
    // "scene.outchn[2].peq[0].gain: beyond a float's range"; an empty path leaves the message
    // alone.
    bool fail(const QString &path, const QString &what)
    {
        *m_why = path.isEmpty() ? what : path + QStringLiteral(": ") + what;
        return false;
    }

    // Stores one JSON value as four bytes at the given place, and does so after every check has
    // passed: a refused value leaves its word untouched.
    bool word(const QJsonValue &v, kind k, uint8_t *at, const QString &path)
    {
        if (k == kind::F32)
            return floatWord(v, at, path);
        // The strings for special values are for float fields; an integer field takes a JSON
        // number and nothing else.
        if (!v.isDouble())
            return fail(path, QStringLiteral("not a number"));
        const double d = v.toDouble();
        const double lo = k == kind::I32 ? double(INT32_MIN) : 0.0;
        const double hi = k == kind::I32 ? double(INT32_MAX) : double(UINT32_MAX);
        // Checked as doubles before the conversion, because converting a double outside the
        // integer's range is undefined. 4294967295 fits an unsigned field and is refused for a
        // signed one; 1.5 is refused for both.
        if (d != std::floor(d) || d < lo || d > hi)
            return fail(
                path,
                QStringLiteral("not a whole number from %1 to %2").arg(lo, 0, 'f', 0).arg(hi, 0, 'f', 0));
        if (k == kind::I32) {
            const int32_t i = int32_t(d);
            std::memcpy(at, &i, sizeof(i));
        } else {
            const uint32_t u = uint32_t(d);
            std::memcpy(at, &u, sizeof(u));
        }
        return true;
    }

    // Walks the keys of the object and not the table: a field the object leaves out keeps its
    // value, and a key the table does not know is refused. Words before a refused one are already
    // stored by then, so the record must be one the caller can throw away.
    template <size_t N>
    bool fields(const QJsonObject &o, void *record, const field (&table)[N], const QString &path,
                const QStringList &handled = {})
    {
        auto *base = static_cast<uint8_t *>(record);
        for (auto it = o.begin(); it != o.end(); ++it) {
            // These keys belong to the caller, which reads them itself or has already done so.
            if (handled.contains(it.key()))
                continue;
            // The key is text from the document, so it passes through echoText before it enters a
            // message.
            const QString where = path + QLatin1Char('.') + echoText(it.key());
            const field *f = find(table, it.key());
            if (!f)
                return fail(where, QStringLiteral("no such field"));
            if (f->count == 0) {
                if (!word(it.value(), f->k, base + f->offset, where))
                    return false;
                continue;
            }
            const QJsonArray a = it.value().toArray();
            // A field's array must have its full length. Unlike the lists of bands and channels, a
            // shorter one is no partial change.
            if (!it.value().isArray() || a.size() != f->count)
                return fail(where, QStringLiteral("not an array of %1").arg(f->count));
            for (int i = 0; i < f->count; ++i)
                if (!word(a.at(i), f->k, base + f->offset + 4 * size_t(i),
                          where + QStringLiteral("[%1]").arg(i)))
                    return false;
        }
        return true;
    }

    bool filter(const QJsonValue &v, paramfilter *pf, const QString &path, const QStringList &handled = {})
    {
        if (!v.isObject())
            return fail(path, QStringLiteral("not an object"));
        return fields(v.toObject(), pf, kFilterFields, path, handled);
    }

    // The element of `a` at `i` goes to the record it names under `key`, or else to record i.
    bool indexOf(const QJsonObject &o, const char *key, int i, int count, const QString &path, int *index)
    {
        *index = i;
        // Without the key, position decides: element 0 goes to record 0. The position is not
        // compared with `count` here, so callers limit the array's length first.
        if (!o.contains(QLatin1String(key)))
            return true;
        const QJsonValue v = o.value(QLatin1String(key));
        // A value that is no number reads as -1 and fails the range test too. {"band": 5} as the
        // first element goes to index 4. Two elements may name the same record: both are applied,
        // and the later one wins where they overlap.
        const double d = v.toDouble(-1);
        if (!v.isDouble() || d != std::floor(d) || d < 1 || d > count)
            return fail(path + QLatin1Char('.') + QLatin1String(key),
                        QStringLiteral("not a number from 1 to %1").arg(count));
        *index = int(d) - 1;
        return true;
    }

    bool channel(const QJsonObject &o, tvam_outchn *c, const QString &path)
    {
        // "channel" is skipped because overlay has already used it to choose the record; the
        // filters are read below.
        const QStringList handled = {QLatin1String(kChannelKey), QStringLiteral("peq"), QStringLiteral("hpf"),
                                     QStringLiteral("lpf")};
        if (!fields(o, c, kChannelFields, path, handled))
            return false;
        // An absent filter is left as it is, but one that is present must be an object: null is
        // refused.
        if (o.contains(QStringLiteral("hpf")) &&
            !filter(o.value(QStringLiteral("hpf")), &c->hpf, path + QStringLiteral(".hpf")))
            return false;
        if (o.contains(QStringLiteral("lpf")) &&
            !filter(o.value(QStringLiteral("lpf")), &c->lpf, path + QStringLiteral(".lpf")))
            return false;
        if (!o.contains(QStringLiteral("peq")))
            return true;
        const QJsonValue peq = o.value(QStringLiteral("peq"));
        // Fewer bands than kPeqBands are fine, and the bands not listed stay as they are. The
        // upper limit keeps an element without a number from landing behind the last band.
        if (!peq.isArray() || peq.toArray().size() > kPeqBands)
            return fail(path + QStringLiteral(".peq"),
                        QStringLiteral("not an array of at most %1 bands").arg(kPeqBands));
        const QJsonArray bands = peq.toArray();
        for (int i = 0; i < bands.size(); ++i) {
            const QString where = path + QStringLiteral(".peq[%1]").arg(i);
            if (!bands.at(i).isObject())
                return fail(where, QStringLiteral("not an object"));
            int b = i;
            // Has to run before the filter is read, because it settles which band the values go
            // into. Messages keep the position in the file, `i`, which is where a user has to
            // look.
            if (!indexOf(bands.at(i).toObject(), kBandKey, i, kPeqBands, where, &b))
                return false;
            // "band" is passed as handled, since it is no field of the filter.
            if (!filter(bands.at(i), &c->peq[b], where, {QLatin1String(kBandKey)}))
                return false;
        }
        return true;
    }

private:
    bool floatWord(const QJsonValue &v, uint8_t *at, const QString &path)
    {
        float f = 0;
        if (v.isDouble()) {
            const double d = v.toDouble();
            // The largest float is written in its fewest digits, "3.4028235e+38", a little above it
            // as a double: everything that rounds to a finite float is one.
            if (!(std::fabs(d) < kFloatRoundsToInfinity))
                return fail(path, QStringLiteral("beyond a float's range"));
            // Between the largest float and the rounding limit, the largest float is set by hand
            // with d's sign, since the cast is not defined for a value outside the float range.
            // -3.4028235e+38 becomes -FLT_MAX.
            f = std::fabs(d) > double(FLT_MAX) ? (d > 0 ? FLT_MAX : -FLT_MAX) : float(d);
        } else if (!v.isString() || !specialFloat(v.toString(), &f)) {
            return fail(path, QStringLiteral("not a number (nor \"nan\", \"inf\", \"-inf\", \"-0\")"));
        }
        std::memcpy(at, &f, sizeof(f));
        return true;
    }

    // Writes to `f` just when it returns true. The caller words the refusal for an unknown string.
    static bool specialFloat(const QString &s, float *f)
    {
        uint32_t bits;
        if (s == kNan) {
            bits = kQuietNan;
        } else if (s.startsWith(kNanPrefix)) {
            bool ok = false;
            // The digits are hexadecimal and must really form a NaN: "nan:3f800000" holds the bits
            // of 1.0 and is refused, so a plain number cannot come in under this prefix.
            bits = s.mid(kNanPrefix.size()).toUInt(&ok, 16);
            float candidate;
            std::memcpy(&candidate, &bits, sizeof(candidate));
            if (!ok || !std::isnan(candidate))
                return false;
        } else if (s == kInf || s == kMinusInf) {
            *f = s == kInf ? INFINITY : -INFINITY;
            // Infinity is assigned directly, so it returns before the copy of `bits`, which has no
            // value on this path.
            return true;
        } else if (s == kMinusZero) {
            bits = kSignBit;
        } else {
            return false;
        }
        // Copies the pattern itself, which keeps a NaN's payload bits and the sign of -0.
        std::memcpy(f, &bits, sizeof(bits));
        return true;
    }

    // The name must match exactly, including case. The pointer leads into the table, which has to
    // outlive its use; null means no such field.
    template <size_t N> static const field *find(const field (&table)[N], const QString &name)
    {
        for (const field &f : table)
            if (name == QLatin1String(f.name))
                return &f;
        return nullptr;
    }

    QString *m_why;
};

} // namespace

QJsonObject toJson(const tuningState &state)
{
    QJsonObject scene;
    QJsonArray channels;
    // Writes every channel record, whatever number of them the amplifier plays.
    for (int ci = 0; ci < kChannelCount; ++ci)
        channels.append(channelObject(state.param.scene.outchn[ci], ci));
    scene.insert(QStringLiteral("outchn"), channels);
    writeFields(scene, &state.param.scene, kSceneFields);
    QJsonObject sys, w5;
    writeFields(sys, &state.param.sys, kSysFields);
    writeFields(w5, &state.w5, kW5Fields);

    QJsonObject doc;
    // overlay demands both of these keys, so a document without them could not be read back.
    doc.insert(QStringLiteral("format"), QLatin1String(kFormatName));
    doc.insert(QStringLiteral("formatVersion"), kFormatVersion);
    doc.insert(QStringLiteral("scene"), scene);
    doc.insert(QStringLiteral("sys"), sys);
    doc.insert(QStringLiteral("w5"), w5);
    return doc;
}

QByteArray toText(const tuningState &state)
{
    return QJsonDocument(toJson(state)).toJson(QJsonDocument::Indented);
}

// Checks format and version before anything else, then applies the sections in the order the
// document gives them. Each section may be missing. They fill separate parts of the tuning, so
// their order does not change the result.
bool overlay(const QJsonObject &doc, tuningState *state, QString *why)
{
    reader r(why);
    if (doc.value(QStringLiteral("format")).toString() != QLatin1String(kFormatName))
        return r.fail(
            QString(),
            QStringLiteral("not a tuning file (\"format\" is not \"%1\")").arg(QLatin1String(kFormatName)));
    const QJsonValue version = doc.value(QStringLiteral("formatVersion"));
    // Versions from 1 up to the current one are accepted, so a change to the format has to keep
    // older files readable or raise the lower limit.
    if (!version.isDouble() || version.toDouble() < 1 || version.toDouble() > kFormatVersion)
        return r.fail(QStringLiteral("formatVersion"),
                      QStringLiteral("this tool reads version %1").arg(kFormatVersion));
    // Into a copy: a refusal half-way must leave the caller's tuning as it was.
    tuningState s = *state;
    for (auto it = doc.begin(); it != doc.end(); ++it) {
        const QString key = it.key();
        if (key == QLatin1String("format") || key == QLatin1String("formatVersion"))
            continue;
        // Every key other than the two format keys must hold an object, so a stray number or null
        // is refused here, before its name is looked at.
        if (!it.value().isObject())
            return r.fail(echoText(key), QStringLiteral("not an object"));
        const QJsonObject o = it.value().toObject();
        if (key == QLatin1String("sys")) {
            if (!r.fields(o, &s.param.sys, kSysFields, key))
                return false;
        } else if (key == QLatin1String("w5")) {
            if (!r.fields(o, &s.w5, kW5Fields, key))
                return false;
        } else if (key == QLatin1String("scene")) {
            // "outchn" is named as handled because it is an array of records and not a field of
            // the table.
            if (!r.fields(o, &s.param.scene, kSceneFields, key, {QStringLiteral("outchn")}))
                return false;
            const QJsonValue outchn = o.value(QStringLiteral("outchn"));
            // Undefined means that the key is absent: the scene's own fields have been applied,
            // and the loop goes on with the next section. A null is not undefined and is refused
            // below as no array.
            if (outchn.isUndefined())
                continue;
            const QJsonArray channels = outchn.toArray();
            if (!outchn.isArray() || channels.size() > kChannelCount)
                return r.fail(QStringLiteral("scene.outchn"),
                              QStringLiteral("not an array of at most %1 channels").arg(kChannelCount));
            for (int i = 0; i < channels.size(); ++i) {
                const QString where = QStringLiteral("scene.outchn[%1]").arg(i);
                if (!channels.at(i).isObject())
                    return r.fail(where, QStringLiteral("not an object"));
                const QJsonObject c = channels.at(i).toObject();
                int ci = i;
                // The order counts: indexOf sets `ci`, which the second call uses to pick the
                // record, and || skips that call when the number is refused.
                if (!r.indexOf(c, kChannelKey, i, kChannelCount, where, &ci) ||
                    !r.channel(c, &s.param.scene.outchn[ci], where))
                    return false;
            }
        } else {
            // An unknown section refuses the whole document, so a misspelt name cannot pass
            // without effect.
            return r.fail(echoText(key), QStringLiteral("no such field"));
        }
    }
    *state = s;
    return true;
}

bool overlayText(const QByteArray &text, tuningState *state, QString *why)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(text, &error);
    // Text that does not parse is reported with the parser's offset, since no field path exists
    // yet.
    if (error.error != QJsonParseError::NoError) {
        *why = QStringLiteral("not JSON at offset %1: %2").arg(error.offset).arg(error.errorString());
        return false;
    }
    // An array at the top level is valid JSON but has no named sections, so it is refused here.
    if (!doc.isObject()) {
        *why = QStringLiteral("not a tuning file (no JSON object)");
        return false;
    }
    return overlay(doc.object(), state, why);
}

} // namespace tuningjson
