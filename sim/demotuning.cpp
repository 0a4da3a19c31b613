#include "demotuning.h"

#include "virtualamp.h"

#include <algorithm>

namespace sim {

namespace {

struct DemoChannel {
    int nameId;    // speaker position
    float level;   // dB
    float delay;   // ms
    int leftRight; // 0 left input, 1 right input, 2 both
};

// FL TW, FR TW, FL MR, FR MR, FL WF, FR WF, RL FULL, RR FULL, SUB1, SUB2
const DemoChannel kChannels[] = {{3, -9.5f, 2.35f, 0}, {4, -10.0f, 1.10f, 1}, {5, -4.0f, 2.20f, 0},
                                 {6, -4.5f, 0.95f, 1}, {7, -2.0f, 1.80f, 0},  {8, -2.0f, 0.60f, 1},
                                 {9, -8.0f, 0.00f, 0}, {10, -8.0f, 0.00f, 1}, {17, 0.0f, 3.10f, 2},
                                 {18, 0.0f, 3.10f, 2}};

void tune(tvam_scene *scene, float trim)
{
    initDefaultScene(scene);
    for (int ci = 0; ci < 10; ++ci) {
        const DemoChannel &d = kChannels[ci];
        tvam_outchn &c = scene->outchn[ci];
        c.channelNameId = d.nameId;
        applySpeakerXoverPreset(&c);
        c.volOut = std::min(0.0f, d.level + trim);
        c.delay = d.delay;
        const int rear = d.nameId == 9 || d.nameId == 10 ? 2 : 0;
        for (int lr = 0; lr < 2; ++lr)
            if (d.leftRight == 2 || d.leftRight == lr)
                *inEnableOf(&c, SrcHighLevel, rear + lr) = 1.0f;
        *inEnableOf(&c, SrcBluetooth, d.leftRight == 2 ? 0 : d.leftRight) = 1.0f;
        // A few gentle corrections where car cabins usually need them.
        c.peq[5].gain = d.nameId >= 17 ? -3.5f : 0.0f;
        c.peq[14].gain = -2.0f + trim / 2;
        c.peq[22].gain = d.nameId == 3 || d.nameId == 4 ? -4.0f : 1.5f;
        c.peq[22].q = 2.1f;
    }
    scene->outchn[2].hpf.q = kXoverFamilyBase + 2 * kXoverFamilyStep; // Linkwitz-Riley on the mids
    scene->outchn[3].hpf.q = kXoverFamilyBase + 2 * kXoverFamilyStep;
    scene->outchn[9].phase = 180.0f;
}

} // namespace

void seedDemoTuning(VirtualAmp &amp)
{
    tvam_param image = amp.image();
    tune(&image.scene, 0.0f);
    image.sys.vol_output = -12.0f;
    image.sys.inSrc = SrcHighLevel;
    image.sys.sceneIndex = 0;
    amp.setImage(image);
    amp.setSlot(0, image.scene);
    tvam_scene loud;
    tune(&loud, 1.5f);
    amp.setSlot(1, loud);
    tvam_scene quiet;
    tune(&quiet, -6.0f);
    amp.setSlot(3, quiet);
}

} // namespace sim
