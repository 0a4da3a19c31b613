#pragma once

// The firmware upgrade procedure: reads an image file, backs up the amplifier's presets, resets the
// amplifier (or the remote unit attached to it) into its programming mode, waits until it is ready,
// streams the image in 32-byte chunks, asks the device for its checksum and hands over the application
// record that lets it start the new firmware; afterwards it compares the presets with the backup and
// can put them back. The firmware window drives it and shows what it reports; nothing here speaks to
// the user.
//
// Everything runs on the caller's thread; the short pauses between steps and chunks process events,
// so a window showing the progress keeps moving.

#include "upgrade/presetbackup.h"
#include "usbctrl/commpacket.h"
#include "usbctrl/tvamparam.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVector>

#include <cstdint>
#include <vector>

class dspctrlservice;
class mScenesManager_com;

// The part a firmware file's name must contain for the model: the model's firmware name stem, then
// "_APP_V1." and the minor number of `version` (0x00MMmmpp). Empty when the model has no stem: no
// check then.
QString requiredFirmwareNamePart(uint32_t modelId, uint32_t version);
// Firmware for the remote unit comes in files whose name begins with "Remote", in that case.
bool isRemoteFirmwareName(const QString &fileName);

// The 32-bit wrapping sum of the image's whole little-endian words; trailing bytes do not count.
uint32_t firmwareWordSum(const uint8_t *image, int size);

class firmwareupgrade : public QObject {
    Q_OBJECT
public:
    // The image buffer; a larger file is refused before anything is sent.
    static constexpr int kImageBufferBytes = 1048576;
    // How often one chunk is sent again after a reply with a wrong code or offset echo before the
    // upgrade gives up; a device that keeps answering that way would otherwise hold the console forever.
    static constexpr int kMaxChunkResends = 20;
    // The tag in DevAddr of every data packet: the start plus one step per packet sent, resends
    // included. The step is odd, so the tag visits every 32-bit value before one repeats: no two
    // packets of a transfer carry the same tag.
    static constexpr uint32_t kDataTagStart = 0x5EC70000;
    static constexpr uint32_t kDataTagStep = 0x9E3779B9;

    static constexpr int kConnectAttempts = 30;
    static constexpr int kStatusAttempts = 31;
    static constexpr int kRecordAttempts = 12; // one try and eleven retries
    static constexpr int kRetryPauseMs = 100;
    static constexpr int kRestartWaitMs = 1000;
    static constexpr int kChunkPauseMs = 1;

    // The transfer fills the progress up to 96 %; the checksum and the hand-over take it to 100.
    static constexpr int kProgressChecksum = 96;
    static constexpr int kProgressHandover = 98;
    static constexpr int kProgressDone = 100;

    // How an upgrade ended; the log says more. The file outcomes are the ones a user can act on.
    enum Outcome {
        Upgraded,
        NoService,        // there is no control service to talk through
        FileUnreadable,   // the file could not be opened or read
        FileEmpty,        // it holds no byte
        FileTooLarge,     // its size, known beforehand (fileSize()), is past the buffer
        FileGrewTooLarge, // more bytes came than its size said, past the buffer
        NotConnected,     // no device before the reset
        BackupFailed,     // the presets could not be backed up (backup() says why); nothing was reset
        ResetFailed,
        NotReconnected, // the device did not come back in its programming mode
        NeverReady,
        WriteFailed,
        ChecksumFailed,
        HandoverFailed,
    };

    // The presets of the amplifier after the upgrade, held against the backup.
    enum class presetCheck { Same, Differ, Unreadable };

    explicit firmwareupgrade(QObject *parent = nullptr);

    // Takes the link from the top bar of the program's control service: it neither reconnects nor
    // synchronises until released, as the device is about to restart. False when there is no service.
    bool begin();
    // For an attempt after one that failed: the top bar has read nothing since (its polling stayed
    // held), and another amplifier may be on the cable by now. Reads the amplifier as a synchronisation
    // does (the console takes the image as it takes any that arrives), so its model is the one a file's
    // name is checked against, and its presets the ones backed up. Not when the last attempt may have
    // left the device in its programming mode: it answers nothing but the upgrade's own commands then,
    // and cannot say its model. False when the amplifier could not be read.
    bool readAmplifierAgain();
    // The procedure proper, for the amplifier (IapAmplifier) or its remote unit (IapRemote), through
    // the service begin() took. Before an amplifier of a model this console serves is reset, its presets
    // and live tuning are backed up (backupSaved()); an upgrade that cannot be backed up does not start.
    // On success the top bar gets its polling back, unless a backup was made: then the presets are
    // compared first (comparePresets()), and the caller gives it back (releasePolling()) once done with
    // them. On failure it stays held until releasePolling().
    Outcome run(const QString &path, int unit);
    // Whether the last run made a backup, and the backup itself (where it is, why it failed).
    bool backupMade() const { return m_backupMade; }
    const presetbackup &backup() const { return m_backup; }
    // After a successful run that made a backup: waits for the amplifier to come back with its new
    // firmware, reads its presets and compares them with the backup; *differing gets the slots
    // (0-based) whose preset is not the one backed up.
    presetCheck comparePresets(QVector<int> *differing);
    // Load All of the backup into the amplifier that came back, after comparePresets(). False when the
    // backup could not be read or a preset not written (*unwritten names them).
    bool restorePresets(QVector<int> *unwritten);
    // Closes the device whatever the result, so that the top bar reconnects and synchronises afresh.
    void finish();
    // Gives the top bar its polling back.
    void releasePolling();

    // The size of the file last opened, as the file system gave it.
    qint64 fileSize() const { return m_fileSize; }
    // The sum of the image words sent in the last transfer, each chunk counted once.
    uint32_t codeCrc() const { return codecrc; }

signals:
    // 0..100 as the image goes out and the record is handed over; never falls within a run.
    void progressChanged(int percent);
    // A backup was written, before anything of the upgrade was sent.
    void backupSaved(const QString &path);

private:
    Outcome runSteps(const QString &path, int unit);
    // Reads the file into the buffer; false with the reason in `refusal`.
    bool loadImage(const QString &path, Outcome *refusal);
    bool connectDevice();
    bool waitDeviceReady(const IapCodes &codes);
    bool WriteFirmware(const IapCodes &codes);
    // Sends the application record, with up to eleven retries; `name` goes into the log lines.
    bool sendRecord(uint32_t code, const char *name, bool handover, const iap_appinfo &info, uint32_t *reply);

    QPointer<dspctrlservice> m_svc;
    mScenesManager_com *m_presets;
    presetbackup m_backup;
    bool m_backupMade = false;
    tvam_sys m_after{}; // the amplifier's system block once it came back
    bool m_afterRead = false;
    // Polling stays held from begin() until a success or releasePolling(): the top bar reads nothing
    // meanwhile, so after a failed attempt the console's image may no longer be the amplifier's.
    bool m_holding = false;
    bool m_imageStale = false;
    // Set as the reset goes out, cleared by a success: the device may be in its programming mode.
    bool m_mayBeProgramming = false;
    std::vector<uint8_t> m_image; // allocated on the first upgrade, kept for the procedure's life
    int m_imageSize = 0;
    qint64 m_fileSize = 0;
    uint32_t codecrc = 0;
};
