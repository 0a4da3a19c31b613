// The options menu's tuning entries: undo, redo, the A/B comparison, the read-back check, the import
// of measured EQ, a channel's measurement with the fit to a target, and the summed response. They come
// after the menu's other entries, below a separator, and the main window keeps them enabled only when they
// have something to do.

#include "menuindex.h"

#include "languagetables.h"

#include <QAction>
#include <QMenu>

#include <iterator>

namespace {

// The entries in order, with the keys the main window answers to (0: none).
struct tuningEntry {
    int index;
    const char *key;
    int keys;
};
const tuningEntry kTuningTable[] = {{menuindex::CmdUndo, "undo", Qt::CTRL | Qt::Key_Z},
                                    {menuindex::CmdRedo, "redo", Qt::CTRL | Qt::SHIFT | Qt::Key_Z},
                                    {menuindex::CmdKeepA, "keepA", 0},
                                    {menuindex::CmdCompareAB, "compareAB", Qt::CTRL | Qt::Key_B},
                                    {menuindex::CmdCheck, "checkAmp", 0},
                                    {menuindex::CmdImportEq, "importEq", 0},
                                    {menuindex::CmdLoadMeasurement, "loadMeasurement", 0},
                                    {menuindex::CmdClearMeasurement, "clearMeasurement", 0},
                                    {menuindex::CmdFitEq, "fitEq", 0},
                                    {menuindex::CmdSummed, "summed", 0}};
static_assert(std::size(kTuningTable) == menuindex::kTuningEntries, "one action per tuning entry");

} // namespace

void menuindex::addTuningEntries()
{
    m_optionsMenu->addSeparator();
    for (int i = 0; i < kTuningEntries; ++i) {
        m_tuningActions[i] = m_optionsMenu->addAction(QString());
        m_tuningActions[i]->setData(kTuningTable[i].index);
    }
    commandAction(CmdCompareAB)->setCheckable(true);
}

void menuindex::updateTuningEntries()
{
    for (int i = 0; i < kTuningEntries; ++i) {
        // The keys belong to the main window, not to the menu: the text after the tab only names them.
        const tuningEntry &e = kTuningTable[i];
        QString text = getLangText(QString::fromLatin1(e.key));
        if (e.keys != 0)
            text += QLatin1Char('\t') + QKeySequence(e.keys).toString(QKeySequence::NativeText);
        m_tuningActions[i]->setText(text);
    }
}

QKeySequence menuindex::commandKeys(int index)
{
    for (const tuningEntry &e : kTuningTable)
        if (e.index == index && e.keys != 0)
            return QKeySequence(e.keys);
    return QKeySequence();
}

QAction *menuindex::commandAction(int index) const
{
    for (QAction *action : m_actions)
        if (action->data().toInt() == index)
            return action;
    for (QAction *action : m_tuningActions)
        if (action->data().toInt() == index)
            return action;
    return nullptr;
}

void menuindex::setCommandEnabled(int index, bool on)
{
    if (QAction *action = commandAction(index))
        action->setEnabled(on);
}

void menuindex::setCommandChecked(int index, bool on)
{
    if (QAction *action = commandAction(index))
        action->setChecked(on);
}

void menuindex::setSynchronised(bool on)
{
    if (on == m_synchronised)
        return;
    m_synchronised = on;
    emit synchronisedChanged(on);
}
