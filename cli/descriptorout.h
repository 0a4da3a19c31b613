#pragma once

// Standard output as a device that says why a write failed. The bytes go to the descriptor as they
// come (no buffer of ours to lose at exit), every short write is retried, and a failure keeps the
// system's words ("Broken pipe", "No space left on device") for the message the caller gets.

#include <QIODevice>

class descriptorOut : public QIODevice {
    Q_OBJECT
public:
    explicit descriptorOut(int fd, QObject *parent = nullptr);
    ~descriptorOut() override;

    bool isSequential() const override { return true; }

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *data, qint64 size) override;

private:
    int m_fd;
};
