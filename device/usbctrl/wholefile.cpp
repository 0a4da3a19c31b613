#include "usbctrl/wholefile.h"

#include <QSaveFile>

namespace wholefile {

namespace {

deviceHook &installedHook()
{
    static deviceHook hook;
    return hook;
}

// A device may take fewer bytes than offered; anything short of a step forward is a failure, so the
// loop ends whatever the device does.
qint64 writeAll(QIODevice *device, const char *data, qint64 bytes)
{
    qint64 done = 0;
    while (done < bytes) {
        const qint64 step = device->write(data + done, bytes - done);
        if (step <= 0)
            break;
        done += step;
    }
    return done;
}

} // namespace

outcome write(const QString &path, const char *data, qint64 bytes)
{
    outcome result;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        result.failed = failure::open;
        result.error = file.errorString();
        return result;
    }

    std::unique_ptr<QIODevice> hooked;
    if (installedHook())
        hooked = installedHook()(path, &file);
    QIODevice *device = hooked ? hooked.get() : &file;

    result.written = writeAll(device, data, bytes);
    if (result.written != bytes) {
        result.failed = failure::write;
        result.error = device->errorString();
        // Drops the temporary file; the target has not been touched.
        file.cancelWriting();
        return result;
    }
    if (!file.commit()) {
        result.failed = failure::replace;
        result.error = file.errorString();
    }
    return result;
}

void setDeviceHook(deviceHook hook)
{
    installedHook() = std::move(hook);
}

} // namespace wholefile
