#pragma once

// The console's one place for measurements: each output channel may have one measured response
// attached, kept as a copy of the file in the user's data folder so that it comes back at the next
// start whatever became of the original. The EQ graph, the fit and the summed view all read it here.
//
//     channelMeasurements &store = ...;                  // the main window owns one
//     const auto done = store.attach(2, path);           // read, checked, copied; or refused
//     if (const measurement::response *m = store.response(2)) draw(*m);
//     store.clear(2);
//
// A kept copy that no longer reads (changed on disk, cut short) is never a crash and never deleted:
// load() sets it aside under another name beside it and says which channel lost its measurement and why.

#include "tuning/measurement.h"
#include "usbctrl/tvamparam.h"

#include <QObject>
#include <QString>
#include <QVector>

#include <array>
#include <optional>

class channelMeasurements : public QObject {
    Q_OBJECT
public:
    // The user's data folder + "/measurements".
    static QString defaultFolder();

    explicit channelMeasurements(const QString &folder = defaultFolder(), QObject *parent = nullptr);

    struct outcome {
        enum class failure {
            none,
            badChannel, // not 0 .. kChannelCount - 1
            refused,    // the reader refused the file (`refusal` says where and why)
            keep,       // the copy could not be written or removed (`error`: the system's words)
        };
        failure failed = failure::none;
        std::optional<measurement::refusal> refusal;
        QString error;
        bool ok() const { return failed == failure::none; }
    };

    // A kept copy that could not be read back, and where it was set aside.
    struct damaged {
        int channel = 0;
        QString setAsidePath; // empty when even that failed: the copy then stays where it was
        measurement::refusal why;
    };

    QString folder() const { return m_folder; }
    // Where channel ci's copy lives (whether or not there is one).
    QString storedPath(int ci) const;

    // Reads the file, and when it is a measurement keeps a copy (whole or not at all) and makes it the
    // channel's. A refused file changes nothing: the channel keeps what it had.
    outcome attach(int ci, const QString &path);
    // The same from bytes already read (a test, or a window that read the file itself).
    outcome attachBytes(int ci, const QByteArray &bytes);
    // Removes the channel's measurement and its copy. Clearing a channel without one is no failure.
    outcome clear(int ci);

    bool has(int ci) const { return response(ci) != nullptr; }
    // The channel's measurement, or nullptr.
    const measurement::response *response(int ci) const;
    // Counts up on every change of any channel, so a view can tell a stale copy of its own.
    quint64 version() const { return m_version; }

    // Reads every kept copy again (the console does this once, at start). Damaged copies are set aside.
    QVector<damaged> load();

signals:
    // Channel ci's measurement was attached, replaced or cleared.
    void changed(int ci);

private:
    void set(int ci, std::optional<measurement::response> r);

    QString m_folder;
    std::array<std::optional<measurement::response>, kChannelCount> m_channels;
    quint64 m_version = 0;
};
