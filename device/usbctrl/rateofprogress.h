#pragma once

// Byte count of a run of system-block and channel-pair transfers, read by the progress bars.

#include <QObject>

#include <cstdint>

class RateOfProgress : public QObject {
    Q_OBJECT
public:
    explicit RateOfProgress(QObject *parent = nullptr) : QObject(parent) {}

    uint32_t total = 0;
    uint32_t done = 0;
    bool finished = true;

    // Before a run of transfers that moves `bytes` in all.
    void start(uint32_t bytes);
    // After a failed run: nothing is expected any more.
    void clear();
    // After each chunk.
    void add(uint32_t bytes);
};
