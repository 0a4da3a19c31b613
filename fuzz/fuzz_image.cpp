// An image of any content arriving from the amplifier, as a synchronisation delivers it: the console
// copies it, repairs the levels, refreshes and relays out for the model, checks that it serves the
// model (the mismatch notice answers itself), and paints. Each input arrives twice: as given, and with
// a model id from the tables, so every model's layout meets the fuzzer's bytes.

#include "fuzzapp.h"
#include "fuzzconsole.h"
#include "fuzzmodels.h"

#include "ampform.h"
#include "dialogs.h"
#include "firmware/upgrade_firmware.h"
#include "menuindex.h"
#include "usbctrl/deviceinfo.h"
#include "usbctrl/dspctrlservice.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

bool mismatchShown()
{
    for (const dialogs::shownDialog &d : dialogs::shown()) {
        if (d.text == QStringLiteral("The Device is not matched"))
            return true;
    }
    return false;
}

void checkShown(const tvam_param &image)
{
    fuzz::checkSceneArrived(image.scene);
    fuzz::expect(std::memcmp(&liveParam()->sys, &image.sys, sizeof(tvam_sys)) == 0,
                 "the live system block is the arrived one");
}

void arrive(ampform *w, const tvam_param &image)
{
    dialogs::clearShown();
    tvam_param delivered = image;
    emit w->service()->updateSceneParams(&delivered);

    checkShown(image);
    fuzz::expect(currentOutputChannelCount() == outputChannelCountOf(image.sys.modelId),
                 "the console lays out the arrived model's channels");
    fuzz::expect(w->isLocked() == mismatchShown(),
                 "the console locks exactly when it says the device is not matched");
    fuzz::expect(w->topBar()->isMismatch() == w->isLocked(), "the top bar knows of the mismatch");
    fuzz::expect(w->firmwareWindow()->isEnabled(), "the firmware window stays usable");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    ampform *w = fuzz::console();
    const fuzz::inputScope scope;
    tvam_param image;
    initDefaultParam(&image);
    std::memcpy(&image, data, std::min(size, sizeof(image)));

    // The graph shows every arrival; the rest of the views, the more costly part, the second one.
    arrive(w, image);
    fuzz::paintGraph();
    checkShown(image);
    // The reserved words mean nothing to the console, so they pick the model of the second arrival
    // and the view to paint.
    image.sys.modelId = fuzz::modelByIndex(image.sys.sysReserved[0]);
    arrive(w, image);
    fuzz::paintConsole(image.sys.sysReserved[1]);
    checkShown(image);
    return 0;
}
