// What the top bar says of the tuning besides the connection: a short status note for a command that
// cannot run now, which side of an A/B comparison plays, and that the console is not sure the screen
// shows what the amplifier plays.

#include "menuindex.h"

#include "languagetables.h"
#include "layoutscale.h"
#include "usbctrl/dspctrlservice.h"
#include "widgets/captionfit.h"

#include <QLabel>
#include <QPushButton>
#include <QTimer>

namespace {

const QString kNotSyncedKey = QStringLiteral("notSynced");
const QString kAbTipKey = QStringLiteral("ab.tip");
const QString kStatusStyle = QStringLiteral("color:rgb(255,190,0);");
// The command buttons' look, with a checked state for A: the side that is not the one being edited.
const QString kAbStyle =
    QStringLiteral("QPushButton{border-image:url(:/res/imgs/hui1.png);color:white;border-radius:2px;}"
                   "QPushButton:hover{border-image:url(:/res/imgs/EQ.png);color:black;}"
                   "QPushButton:checked{border-image:url(:/res/imgs/EQ_orange.png);color:white;}");
const QString kSideA = QStringLiteral("A");
const QString kSideB = QStringLiteral("B");

} // namespace

void menuindex::createStateParts()
{
    m_status = new QLabel(this);
    m_status->setStyleSheet(kStatusStyle);
    m_status->setAlignment(Qt::AlignCenter);
    m_status->hide();
    m_statusTimer = new QTimer(this);
    m_statusTimer->setSingleShot(true);
    m_statusTimer->setInterval(kStatusShownMs);
    connect(m_statusTimer, &QTimer::timeout, this, [this] {
        m_status->hide();
        m_debugMarker->show();
    });

    m_abIndicator = new QPushButton(this);
    m_abIndicator->setStyleSheet(kAbStyle);
    m_abIndicator->setCheckable(true);
    m_abIndicator->setCursor(Qt::PointingHandCursor);
    m_abIndicator->setFocusPolicy(Qt::NoFocus);
    m_abIndicator->hide();
    connect(m_abIndicator, &QPushButton::clicked, this, [this] {
        // The state shown is the main window's to set, after the switch has happened (or not).
        m_abIndicator->setChecked(m_abOnA);
        emit abSwitchRequested();
    });
}

void menuindex::layoutStateParts(const QRect &statusRect, const QRect &abRect, const QFont &font)
{
    m_status->setGeometry(
        layoutRect(statusRect.x(), statusRect.y(), statusRect.width(), statusRect.height()));
    m_abIndicator->setGeometry(layoutRect(abRect.x(), abRect.y(), abRect.width(), abRect.height()));
    captionfit::setDesignFont(m_status, font);
    captionfit::setDesignFont(m_abIndicator, font);
}

void menuindex::retranslateStateParts()
{
    const QString side = m_abOnA ? kSideA : kSideB;
    const QString tip = getLangText(kAbTipKey).arg(side);
    m_abIndicator->setToolTip(tip);
    m_abIndicator->setAccessibleName(tip);
    if (m_unsure && !m_indicator->isChecked() && m_service->RefreshUsbStatus())
        captionfit::setCaption(m_indicator, getLangText(kNotSyncedKey));
}

void menuindex::showStatus(const QString &text)
{
    // The status shares its place with the debug marker, which comes back when the note goes.
    m_debugMarker->hide();
    m_status->show();
    m_status->raise();
    captionfit::setCaption(m_status, text);
    m_status->setToolTip(text);
    m_statusTimer->start();
}

void menuindex::showAbSide(bool kept, bool onA)
{
    m_abOnA = onA;
    m_abIndicator->setVisible(kept);
    m_abIndicator->setChecked(kept && onA);
    captionfit::setCaption(m_abIndicator, onA ? kSideA : kSideB);
    retranslateStateParts();
}

void menuindex::setAmplifierUnsure(bool unsure)
{
    if (unsure == m_unsure)
        return;
    m_unsure = unsure;
    if (!unsure) {
        // Settled by a reading other than the indicator's own (a recall, the check): the indicator
        // tells the connection again, as it did before.
        m_indicator->setEnabled(m_indicatorWasEnabled);
        showConnected(m_synchronised && !m_mismatch);
        return;
    }
    m_indicatorWasEnabled = m_indicator->isEnabled();
    // With the link gone the indicator says so, as ever: the next connection reads the amplifier anyway.
    if (!m_service->RefreshUsbStatus()) {
        showConnected(false);
        return;
    }
    // Red and clickable: a click reads the amplifier again.
    m_indicator->setChecked(false);
    m_indicator->setEnabled(true);
    captionfit::setCaption(m_indicator, getLangText(kNotSyncedKey));
}

bool menuindex::readAmplifierAgain()
{
    m_indicator->setChecked(true);
    usbcon(true);
    return m_synchronised && !m_unsure;
}
