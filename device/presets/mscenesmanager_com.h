#pragma once

// The preset procedures of the scene window and its scene buffer. The buffer holds the scene the
// amplifier was last known to have: every synchronised image and every slot read or written here lands
// in it, and the main window asks it whether the live scene has drifted from it before closing.

#include "usbctrl/tvamparam.h"

#include <QObject>

class dspctrlservice;

class mScenesManager_com : public QObject {
    Q_OBJECT
public:
    static constexpr int kConnectAttempts = 30;
    static constexpr int kConnectPauseMs = 100;
    static constexpr int kPresetSettleMs = 1000; // the amplifier stores or recalls a preset meanwhile
    static constexpr int kTransSettleMs = 300;

    // Follows the synchronised images of the program's control service (when one exists already).
    explicit mScenesManager_com(QObject *parent = nullptr);

    // Every procedure first waits up to 3 s for a connection, returns false for a slot outside 0..9,
    // and stops at the first failed command. A failed read leaves the buffer as it was.
    // `recalled` (when given) tells whether the amplifier took the recall itself: a false return with it
    // set means the amplifier now plays the slot but what it holds could not be read back.
    bool RecallPreset(int n, bool *recalled = nullptr);
    bool ReadPresetToBuffer(int n);
    // `scene` ends up holding what a channel-pair amplifier echoed back.
    bool WritePreset(int n, tvam_scene *scene);
    bool DeletePreset(int n);

    // True when the live scene differs from the buffer's by any byte.
    bool SceneDiffers() const;

    tvam_param *buffer() { return &m_buffer; }
    const tvam_param *buffer() const { return &m_buffer; }

    // Follows another service's images (tests build their own).
    void followService(dspctrlservice *service);

public slots:
    void slot_updateSceneParams(tvam_param *image);

private:
    // The service, once a connection is there.
    dspctrlservice *connectedService();
    // The connected service for a procedure on slot n; null for a slot outside 0..9 or no connection.
    dspctrlservice *serviceForSlot(int n);
    // Recalls or reads slot n of a channel-pair amplifier: system block and six channel pairs.
    bool readPairs(dspctrlservice *svc, int n);

    tvam_param m_buffer;
};
