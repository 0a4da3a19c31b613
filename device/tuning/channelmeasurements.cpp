/*
 * Keeps up to one parsed response per output channel in memory, each backed by a text copy in
 * m_folder. New bytes are size-checked, decoded and parsed, then written to disk, and only after
 * that does memory change; clearing also deals with the disk first. Changes to memory go through
 * set(), which raises the version and emits changed(), so views can follow without polling. load()
 * rebuilds memory from the copies.
 */
#include "tuning/channelmeasurements.h"

#include "storage/boundedread.h"
#include "usbctrl/wholefile.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

namespace {

const char *const kSubfolder = "measurements";
const char *const kCopyName = "channel-%1.txt";
const char *const kDamagedName = "channel-%1.damaged.txt";

bool validChannel(int ci)
{
    return ci >= 0 && ci < kChannelCount;
}

// Two digits with a leading zero keep the names in channel order: index 0 gives channel-01.txt,
// index 9 gives channel-10.txt.
QString numbered(const char *pattern, int ci)
{
    // Channels count from 1 on the screen; the names do too, so a user looking in the folder finds them.
    return QString::fromLatin1(pattern).arg(ci + 1, 2, 10, QLatin1Char('0'));
}

// attachBytes() accepts bytes from any source, so the limit is checked here before anything is
// decoded. Exactly kMaxFileBytes still passes.
measurement::result readBytes(const QByteArray &bytes)
{
    if (bytes.size() > measurement::kMaxFileBytes) {
        measurement::result r;
        r.error = measurement::refusal{0, measurement::reason::TooLarge, QString::number(bytes.size())};
        return r;
    }
    return measurement::parse(measurement::decode(bytes));
}

} // namespace

QString channelMeasurements::defaultFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QLatin1Char('/') +
           QLatin1String(kSubfolder);
}

// Touches no disk: the channels start empty until load() is called, and attachBytes() creates the
// folder when there is a copy to write.
channelMeasurements::channelMeasurements(const QString &folder, QObject *parent)
    : QObject(parent), m_folder(folder)
{
}

QString channelMeasurements::storedPath(int ci) const
{
    return m_folder + QLatin1Char('/') + numbered(kCopyName, ci);
}

channelMeasurements::outcome channelMeasurements::attach(int ci, const QString &path)
{
    outcome out;
    if (!validChannel(ci)) {
        out.failed = outcome::failure::badChannel;
        return out;
    }
    const boundedread::outcome in = boundedread::read(path, measurement::kMaxFileBytes);
    if (!in.ok()) {
        out.failed = outcome::failure::refused;
        // The detail given for a file over the limit is the smallest size that breaks it, not the
        // file's real size.
        out.refusal = in.failed == boundedread::failure::tooLarge
                          ? measurement::refusal{0, measurement::reason::TooLarge,
                                                 QString::number(measurement::kMaxFileBytes + 1)}
                          : measurement::refusal{0, measurement::reason::Unreadable, in.error};
        return out;
    }
    return attachBytes(ci, in.bytes);
}

channelMeasurements::outcome channelMeasurements::attachBytes(int ci, const QByteArray &bytes)
{
    outcome out;
    if (!validChannel(ci)) {
        out.failed = outcome::failure::badChannel;
        return out;
    }
    measurement::result read = readBytes(bytes);
    if (!read.ok()) {
        out.failed = outcome::failure::refused;
        out.refusal = read.error;
        return out;
    }
    // The copy first: a measurement shown now but gone at the next start would be a silent loss.
    if (!QDir().mkpath(m_folder)) {
        out.failed = outcome::failure::keep;
        out.error = QStringLiteral("cannot create %1").arg(m_folder);
        return out;
    }
    // A failed write returns before set(), so the channel keeps its earlier response and no
    // changed() goes out.
    const wholefile::outcome written = wholefile::write(storedPath(ci), bytes.constData(), bytes.size());
    if (!written.ok()) {
        out.failed = outcome::failure::keep;
        out.error = written.error;
        return out;
    }
    set(ci, std::move(read.data));
    return out;
}

channelMeasurements::outcome channelMeasurements::clear(int ci)
{
    outcome out;
    if (!validChannel(ci)) {
        out.failed = outcome::failure::badChannel;
        return out;
    }
    QFile copy(storedPath(ci));
    if (copy.exists() && !copy.remove()) {
        // Still on disk, so still the channel's: it would come back at the next start.
        out.failed = outcome::failure::keep;
        out.error = copy.errorString();
        return out;
    }
    // A channel that is already empty gets no new version and no signal, so clearing twice does
    // not make the views redraw.
    if (m_channels[size_t(ci)])
        set(ci, std::nullopt);
    return out;
}

// The pointer looks into m_channels, so it must not be held across an attach, clear or load of
// that channel; fetch it again after changed().
const measurement::response *channelMeasurements::response(int ci) const
{
    if (!validChannel(ci) || !m_channels[size_t(ci)])
        return nullptr;
    return &*m_channels[size_t(ci)];
}

// changed() is emitted inside the loop, so directly connected slots run before the caller has the
// list of damaged copies and before later channels are read.
QVector<channelMeasurements::damaged> channelMeasurements::load()
{
    QVector<damaged> out;
    for (int ci = 0; ci < kChannelCount; ++ci) {
        const QString path = storedPath(ci);
        if (!QFile::exists(path)) {
            // No copy on disk means no measurement, even if memory still holds one from before.
            if (m_channels[size_t(ci)])
                set(ci, std::nullopt);
            continue;
        }
        const boundedread::outcome in = boundedread::read(path, measurement::kMaxFileBytes);
        measurement::result read;
        if (in.ok())
            read = readBytes(in.bytes);
        else
            read.error = in.failed == boundedread::failure::tooLarge
                             ? measurement::refusal{0, measurement::reason::TooLarge, QString()}
                             : measurement::refusal{0, measurement::reason::Unreadable, in.error};
        if (read.ok()) {
            set(ci, std::move(read.data));
            continue;
        }
        // Kept, not deleted: the user may want it back; but aside, so the next start does not ask again.
        damaged d{ci, m_folder + QLatin1Char('/') + numbered(kDamagedName, ci), *read.error};
        // QFile::rename() does not overwrite, so an older set-aside file has to go first. Each
        // channel thus keeps only its latest damaged copy.
        QFile::remove(d.setAsidePath);
        if (!QFile::rename(path, d.setAsidePath))
            d.setAsidePath.clear();
        out.append(d);
        if (m_channels[size_t(ci)])
            set(ci, std::nullopt);
    }
    return out;
}

// Callers must have checked ci. The value and the version are both in place before the signal, so
// a slot that calls response() or version() sees the new state; nullopt empties the channel.
void channelMeasurements::set(int ci, std::optional<measurement::response> r)
{
    m_channels[size_t(ci)] = std::move(r);
    ++m_version;
    emit changed(ci);
}
