// The firmware window's side of the backup made before an upgrade: where it is, why it could not be
// made, and the offer to restore the presets when the amplifier comes back with others.

#include "firmware/upgrade_firmware.h"

#include "dialogs.h"
#include "languagetables.h"
#include "soundtext.h"
#include "widgets/captionfit.h"

#include <QDir>
#include <QLabel>
#include <QStringList>

namespace {

QString lang(const char *key)
{
    return getLangText(QString::fromLatin1(key));
}

QString native(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

// Slots as the console shows them, counted from 1.
QString slotList(const QVector<int> &indexes)
{
    QStringList numbers;
    for (int n : indexes)
        numbers << QString::number(n + 1);
    return numbers.join(QStringLiteral(", "));
}

} // namespace

void upgrade_firmware::showBackup(const QString &path)
{
    m_backupPath = path;
    const QString text = path.isEmpty() ? QString() : lang("upgrade.backupSaved").arg(native(path));
    captionfit::setCaption(m_backupLabel, text);
    // However the caption is fitted, the whole path can be read.
    m_backupLabel->setToolTip(native(path));
}

QString upgrade_firmware::backupRefusal() const
{
    const presetbackup &backup = m_procedure->backup();
    const QString folder = native(presetbackup::folder());
    switch (backup.failed()) {
    case presetbackup::failure::folder:
        return lang("upgrade.backupFolder").arg(folder, backup.error());
    case presetbackup::failure::read:
        return lang("upgrade.backupRead").arg(backup.unreadSlot() + 1);
    default:
        return lang("upgrade.backupWrite").arg(folder, backup.error());
    }
}

void upgrade_firmware::checkPresetsAfterUpgrade()
{
    const QString path = native(m_procedure->backup().path());
    QVector<int> differing;
    switch (m_procedure->comparePresets(&differing)) {
    case firmwareupgrade::presetCheck::Same:
        return;
    case firmwareupgrade::presetCheck::Unreadable:
        dialogs::message(this, dialogs::Kind::Warning, lang("Tips"), lang("upgrade.compareFailed").arg(path),
                         QMessageBox::Ok);
        return;
    case firmwareupgrade::presetCheck::Differ:
        break;
    }
    // No stays the default: writing over every preset of the amplifier takes a deliberate Yes.
    const auto answer = dialogs::message(this, dialogs::Kind::Question, lang("Tips"),
                                         lang("upgrade.presetsDiffer").arg(slotList(differing), path),
                                         QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    if (answer != QMessageBox::Yes)
        return;
    QVector<int> unwritten;
    if (m_procedure->restorePresets(&unwritten))
        dialogs::message(this, dialogs::Kind::Information, lang("Tips"), lang("upgrade.restored"),
                         QMessageBox::Ok);
    else if (m_procedure->backup().failed() == presetbackup::failure::unsound)
        soundtext::tellRefused(this, "sound.fileRefused", m_procedure->backup().unsound());
    else
        dialogs::message(this, dialogs::Kind::Warning, lang("Tips"), lang("upgrade.restoreFailed").arg(path),
                         QMessageBox::Ok);
}
