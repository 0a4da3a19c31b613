// The undo history on its own, with the clock in the test's hand: what makes one step, how undo and
// redo walk the steps, and the limit of 200.

#include "testfixture.h"
#include "testimages.h"
#include "usbctrl/tuninghistory.h"

#include <QtTest>

namespace {

constexpr int kChannels = 10;

// One call of the history: an edit of `key` at `ms` that sets channel 0's level to `level`, and
// whether the user action it belonged to ended after it.
struct editCall {
    const char *key;
    qint64 ms;
    float level;
    bool actionEnds;
};

tuningState defaults()
{
    tuningState s;
    initDefaultParam(&s.param);
    initDefaultW5Param(&s.w5);
    return s;
}

tuningState withLevel(float level)
{
    tuningState s = defaults();
    s.param.scene.outchn[0].volOut = level;
    return s;
}

// Runs the calls against a fresh history; returns it closed.
tuningHistory run(const QVector<editCall> &calls)
{
    tuningHistory h;
    h.reset(defaults());
    for (const editCall &c : calls) {
        h.noteEdit(QString::fromLatin1(c.key), withLevel(c.level), kChannels, c.ms);
        if (c.actionEnds)
            h.endBatch();
    }
    h.closeStep();
    return h;
}

} // namespace

Q_DECLARE_METATYPE(QVector<editCall>)

class tst_tuninghistory : public sorvantiTestCase {
    Q_OBJECT
private slots:
    void whatMakesOneStep_data();
    void whatMakesOneStep();
    void undoAndRedoWalkTheSteps();
    void keepsTheLast200();
    void resetAndRebase();
};

void tst_tuninghistory::whatMakesOneStep_data()
{
    QTest::addColumn<QVector<editCall>>("calls");
    QTest::addColumn<int>("steps");
    QTest::addColumn<QVector<float>>("befores"); // the level each step goes back to
    QTest::addRow("a drag on one control") << QVector<editCall>{{"a", 0, -1, true},
                                                                {"a", 120, -2, true},
                                                                {"a", 480, -3, true},
                                                                {"a", 900, -4, true}}
                                           << 1 << QVector<float>{0};
    QTest::addRow("half a second of quiet")
        << QVector<editCall>{{"a", 0, -1, true}, {"a", 499, -2, true}, {"a", 999, -3, true}} << 2
        << QVector<float>{0, -2};
    QTest::addRow("another control") << QVector<editCall>{{"a", 0, -1, true}, {"b", 10, -2, true}} << 2
                                     << QVector<float>{0, -1};
    QTest::addRow("back to the first control")
        << QVector<editCall>{{"a", 0, -1, true}, {"b", 10, -2, true}, {"a", 20, -3, true}} << 3
        << QVector<float>{0, -1, -2};
    QTest::addRow("one action, several signals")
        << QVector<editCall>{{"a", 0, -1, false}, {"b", 0, -2, false}, {"c", 0, -3, true}} << 1
        << QVector<float>{0};
    QTest::addRow("an action that changed nothing leaves the step open")
        << QVector<editCall>{{"a", 0, -1, true}, {"b", 10, -1, true}, {"a", 20, -2, true}} << 1
        << QVector<float>{0};
    QTest::addRow("back where it started")
        << QVector<editCall>{{"a", 0, -1, true}, {"a", 50, 0, true}} << 0 << QVector<float>{};
    QTest::addRow("the clock stepped back")
        << QVector<editCall>{{"a", 1000, -1, true}, {"a", 900, -2, true}} << 2 << QVector<float>{0, -1};
}

void tst_tuninghistory::whatMakesOneStep()
{
    QFETCH(QVector<editCall>, calls);
    QFETCH(int, steps);
    QFETCH(QVector<float>, befores);
    tuningHistory h = run(calls);
    QCOMPARE(h.stepCount(), steps);
    QCOMPARE(h.doneCount(), steps);
    for (int i = befores.size() - 1; i >= 0; --i) {
        QVERIFY(h.undoTarget());
        QCOMPARE(h.undoTarget()->param.scene.outchn[0].volOut, befores[i]);
        h.steppedBack(*h.undoTarget());
    }
    QVERIFY(!h.canUndo());
}

void tst_tuninghistory::undoAndRedoWalkTheSteps()
{
    tuningHistory h = run({{"a", 0, -1, true}, {"b", 10, -2, true}, {"c", 20, -3, true}});
    QVERIFY(!h.canRedo());
    h.steppedBack(*h.undoTarget());
    h.steppedBack(*h.undoTarget());
    QCOMPARE(h.base().param.scene.outchn[0].volOut, -1.0f);
    QCOMPARE(h.redoTarget()->param.scene.outchn[0].volOut, -2.0f);
    h.steppedForward(*h.redoTarget());
    QCOMPARE(h.doneCount(), 2);
    QCOMPARE(h.redoTarget()->param.scene.outchn[0].volOut, -3.0f);

    // A new edit after an undo drops what was undone.
    QVERIFY(h.noteEdit(QStringLiteral("d"), withLevel(-9), kChannels, 30));
    QVERIFY(!h.canRedo());
    QCOMPARE(h.stepCount(), 3);
    QCOMPARE(h.undoTarget()->param.scene.outchn[0].volOut, -2.0f);
}

void tst_tuninghistory::keepsTheLast200()
{
    tuningHistory h;
    h.reset(defaults());
    const int edits = tuningHistory::kMaxSteps + 5;
    for (int i = 1; i <= edits; ++i) {
        QVERIFY(h.noteEdit(QString::number(i), withLevel(-0.1f * float(i)), kChannels, i));
        h.endBatch();
    }
    QCOMPARE(h.stepCount(), tuningHistory::kMaxSteps);
    while (h.canUndo())
        h.steppedBack(*h.undoTarget());
    // The five oldest are gone: the furthest back is the tuning after the fifth edit.
    QCOMPARE(h.base().param.scene.outchn[0].volOut, -0.5f);
}

void tst_tuninghistory::resetAndRebase()
{
    tuningHistory h = run({{"a", 0, -1, true}, {"b", 10, -2, true}});
    // A switch to the other side of a comparison keeps the steps and goes on from there.
    h.rebase(withLevel(-7));
    QCOMPARE(h.stepCount(), 2);
    QVERIFY(!h.noteEdit(QStringLiteral("c"), withLevel(-7), kChannels, 20));
    QVERIFY(h.noteEdit(QStringLiteral("c"), withLevel(-8), kChannels, 30));
    QCOMPARE(h.undoTarget()->param.scene.outchn[0].volOut, -7.0f);
    // A whole image arriving starts over.
    h.reset(withLevel(-5));
    QVERIFY(!h.canUndo());
    QVERIFY(!h.canRedo());
    QCOMPARE(h.base().param.scene.outchn[0].volOut, -5.0f);
}

SORVANTI_TEST_GUILESS_MAIN(tst_tuninghistory)
#include "tst_tuninghistory.moc"
