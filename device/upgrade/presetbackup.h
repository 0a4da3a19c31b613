#pragma once

// The presets of an amplifier kept on the PC before its firmware is replaced: a firmware upgrade is
// where people lose tunings. A backup is a pair of ordinary scene files in the user's data folder,
// named by model, date and time: an all-scenes file with every stored preset (and the live system
// block, as Save All writes it) and, beside it, a single-scene file with the live tuning, which may hold
// edits no preset holds. After the upgrade the amplifier's presets are compared with the file, and Load
// All of it puts them back.

#include "presets/scenefiles.h"
#include "tuning/soundvalues.h"
#include "usbctrl/tvamparam.h"

#include <QDateTime>
#include <QString>
#include <QVector>

#include <cstdint>

class mScenesManager_com;

class presetbackup {
public:
    enum class failure {
        none,
        folder,  // the data folder cannot take a file: nothing was read
        read,    // a stored preset could not be read from the amplifier (unreadSlot())
        write,   // a file could not be written whole
        file,    // the backup file could not be read back
        unsound, // the file holds values no editor produces (unsound()): nothing was written
    };

    // The folder backups go to: "backups" in the user's application data folder.
    static QString folder();
    // Whether an upgrade of `unit` on an amplifier of `modelId` is preceded by a backup: the amplifier
    // itself (not its remote unit, which holds no presets), of a model this console serves.
    static bool wanted(int unit, uint32_t modelId);
    // The all-scenes file's name for a backup of `modelId` at `when`, without a folder.
    static QString fileName(uint32_t modelId, const QDateTime &when);

    // Reads every preset the live image marks as stored (below its model's slot count) through
    // `presets`, and writes the pair of files. Nothing is read when the folder cannot take a file, and
    // nothing is left of a backup that could not be made whole. An existing backup is never replaced.
    bool save(mScenesManager_com &presets, const QDateTime &when);

    // Reads the amplifier's presets again, now that it holds `amp` as its system block, and compares
    // them with the backup file: each preset the file holds that the amplifier can hold must be there,
    // byte for byte. The slots that differ go to *differing (0-based). False when the file or a preset
    // could not be read.
    bool compare(mScenesManager_com &presets, const tvam_sys &amp, QVector<int> *differing);
    // Load All of the backup file into the amplifier that holds `amp`: every preset the file holds that
    // the amplifier can hold is written back, and the amplifier is left playing the preset it played.
    // False when the file could not be read, holds a value no editor produces (as Load All refuses such
    // a file whole, nothing is written then), or a preset was not written back (*unwritten names them,
    // 0-based), or the current preset not chosen again.
    bool restore(mScenesManager_com &presets, const tvam_sys &amp, QVector<int> *unwritten);

    // The files of the last save.
    QString path() const { return m_path; }
    QString tuningPath() const { return m_tuningPath; }
    // Why the last operation failed, the preset it could not read (0-based, or -1), and the file
    // system's own words.
    failure failed() const { return m_failed; }
    int unreadSlot() const { return m_unreadSlot; }
    QString error() const { return m_error; }
    // What a refused restore found unsound.
    const QVector<soundvalues::problem> &unsound() const { return m_unsound; }

private:
    bool fail(failure why, const QString &error = QString(), int slot = -1);
    // The backup file, with its levels checked as Load All checks a file's when `repair`; false (and
    // failed()) when it cannot be read.
    bool readBack(allscenes_block *block, bool repair);

    QString m_path;
    QString m_tuningPath;
    failure m_failed = failure::none;
    int m_unreadSlot = -1;
    QString m_error;
    QVector<soundvalues::problem> m_unsound;
};
