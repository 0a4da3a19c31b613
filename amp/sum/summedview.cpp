// The summed view's construction and words, and how it follows the live image.

#include "sum/summedview.h"

#include "channels/speakernames.h"
#include "languagetables.h"
#include "menuindex.h"
#include "sum/sumgraph.h"
#include "sum/sumtexts.h"
#include "usbctrl/deviceinfo.h"
#include "widgets/captionfit.h"
#include "widgets/mlabel.h"
#include "widgets/numbercell.h"
#include "widgets/windowchrome.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QSignalBlocker>

#include <cstring>

namespace {

constexpr int kCrossoverDecimals = 0;
constexpr int kDistanceDecimals = 1;
constexpr double kDistanceMaxCm = 10000.0; // beyond any car; the proposal refuses what the range cannot take

const char *const kTextStyle = "color:white;";
const char *const kHeaderStyle = "color:rgb(0,163,245);";
const char *const kStatusStyle = "color:rgb(255,200,120);";
const char *const kCellStyle =
    "QLineEdit{background-color:black;border:1px solid white;color:lightgray;border-radius:3px;}";
const char *const kButtonStyle = "QPushButton{border-image:url(:/res/imgs/hui1.png);color:white;}"
                                 "QPushButton:hover{border-image:url(:/res/imgs/EQ.png);color:black;}"
                                 "QPushButton:disabled{color:rgb(110,110,110);}";
const char *const kApplyStyle = "QPushButton{border-image:url(:/res/imgs/EQ_orange.png);color:white;}"
                                "QPushButton:disabled{border-image:url(:/res/imgs/hui1.png);"
                                "color:rgb(66,66,66);}";
const char *const kPairBoxStyle =
    "QComboBox{color:rgb(0,163,245);background-color:rgb(33,36,74);border:1px solid rgb(66,66,66);"
    "border-radius:3px;padding-left:4px;}"
    "QComboBox QAbstractItemView{color:rgb(0,163,245);background-color:rgb(33,36,74);"
    "selection-background-color:rgb(0,99,180);selection-color:white;}";
const char *const kHeaderKeys[summedview::kColumns] = {"sum.channel", "sum.distance", "sum.delay",
                                                       "sum.proposed"};

QString lang(const char *key)
{
    return getLangText(QString::fromLatin1(key));
}

} // namespace

// The order in the body matters. The boxes are checked before connectControls(), so that does not
// reach channelToggled(), and retranslate() comes after the widgets it writes captions into have
// been built. No image is bound yet, so the first names are those of speaker id 0.
summedview::summedview()
    : MoveableWidget(kTitleRowHeight),
      m_sum(std::make_unique<chainSum>(chainGrid::logSpaced(kChainLowHz, kChainHighHz, kChainViewPoints))),
      m_lookup(noMeasurement), m_titleBar(new QLabel(this)), m_frame(new QWidget(this)),
      m_title(new mLabel(this)), m_close(new mLabel(this)), m_fromDistances(new QPushButton(this)),
      m_fromMeasurements(new QPushButton(this)), m_pairCaption(new QLabel(this)),
      m_crossoverCaption(new QLabel(this)), m_crossover(new QLineEdit(this)), m_align(new QPushButton(this)),
      m_apply(new QPushButton(this)), m_status(new QLabel(this)), m_graph(new sumgraph(this)),
      m_modelNote(new QLabel(this)), m_phaseNote(new QLabel(this))
{
    styleWindowChrome(this, {m_titleBar, m_frame, m_title, m_close});
    connect(m_close, &mLabel::onclicked, this, &summedview::slot_onclose);
    for (QLabel *&h : m_headers) {
        h = new QLabel(this);
        h->setStyleSheet(QString::fromLatin1(kHeaderStyle));
    }
    buildRows();
    buildPairControls();
    for (QPushButton *b : {m_fromDistances, m_fromMeasurements, m_align}) {
        b->setStyleSheet(QString::fromLatin1(kButtonStyle));
        b->setCursor(Qt::PointingHandCursor);
    }
    m_apply->setStyleSheet(QString::fromLatin1(kApplyStyle));
    m_apply->setCursor(Qt::PointingHandCursor);
    for (QLabel *note : {m_pairCaption, m_crossoverCaption, m_modelNote, m_phaseNote})
        note->setStyleSheet(QString::fromLatin1(kTextStyle));
    m_status->setStyleSheet(QString::fromLatin1(kStatusStyle));
    m_status->setWordWrap(true);
    m_status->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The graph only borrows the sum; m_sum keeps ownership and is changed in place, so the
    // pointer is handed over once.
    m_graph->setSum(m_sum.get());
    connectControls();
    // The main window's history keys answer here too: "Apply" is undone where it was pressed.
    connect(new QShortcut(menuindex::commandKeys(menuindex::CmdUndo), this), &QShortcut::activated, this,
            &summedview::undoRequested);
    for (const QKeySequence &keys :
         {menuindex::commandKeys(menuindex::CmdRedo), QKeySequence(Qt::CTRL | Qt::Key_Y)})
        connect(new QShortcut(keys, this), &QShortcut::activated, this, &summedview::redoRequested);
    retranslate();
    updateApply();
}

summedview::~summedview() = default;

void summedview::buildRows()
{
    for (int ci = 0; ci < kChannelCount; ++ci) {
        row &r = m_rows[size_t(ci)];
        r.box = new QCheckBox(this);
        r.box->setChecked(true);
        r.box->setCursor(Qt::PointingHandCursor);
        r.distance = new QLineEdit(this);
        r.distance->setStyleSheet(QString::fromLatin1(kCellStyle));
        // The validator is a child of its field and is deleted with it.
        r.distance->setValidator(new numbercellvalidator(0, kDistanceMaxCm, kDistanceDecimals, r.distance));
        r.distance->setAlignment(Qt::AlignCenter);
        r.delay = new QLabel(this);
        r.proposed = new QLabel(this);
        for (QLabel *l : {r.delay, r.proposed}) {
            l->setStyleSheet(QString::fromLatin1(kTextStyle));
            l->setAlignment(Qt::AlignCenter);
        }
    }
}

void summedview::buildPairControls()
{
    for (QComboBox *&box : m_pairBoxes) {
        box = new QComboBox(this);
        box->setStyleSheet(QString::fromLatin1(kPairBoxStyle));
    }
    m_crossover->setStyleSheet(QString::fromLatin1(kCellStyle));
    m_crossover->setValidator(
        new numbercellvalidator(kChainLowHz, kChainHighHz, kCrossoverDecimals, m_crossover));
    m_crossover->setAlignment(Qt::AlignCenter);
}

void summedview::connectControls()
{
    for (int ci = 0; ci < kChannelCount; ++ci)
        connect(m_rows[size_t(ci)].box, &QCheckBox::toggled, this,
                [this, ci](bool on) { channelToggled(ci, on); });
    connect(m_fromDistances, &QPushButton::clicked, this, &summedview::proposeFromDistances);
    connect(m_fromMeasurements, &QPushButton::clicked, this, &summedview::proposeFromMeasurements);
    connect(m_align, &QPushButton::clicked, this, &summedview::proposeForPair);
    connect(m_apply, &QPushButton::clicked, this, &summedview::apply);
    // QComboBox::activated fires only for a choice by the user, so refilling the boxes in
    // showNames() does not count as choosing a pair.
    for (QComboBox *box : m_pairBoxes)
        connect(box, QOverload<int>::of(&QComboBox::activated), this, [this](int) { pairChosen(); });
}

// The image is borrowed, not copied. Clearing the valid flags makes follow() take every channel
// anew, even one whose bytes equal the old image's; while the window is hidden, follow() returns
// at once and the flags stay cleared.
void summedview::bindImage(const tvam_param *image)
{
    m_image = image;
    m_takenValid.fill(false);
    follow();
}

void summedview::setMeasurementLookup(measurementLookup lookup)
{
    m_lookup = std::move(lookup);
    takeMeasurements();
}

// Clamped because the count is used to index arrays of kChannelCount entries.
int summedview::channelCount() const
{
    return std::clamp(currentOutputChannelCount(), 0, kChannelCount);
}

// Reads the sum's flags and not the check boxes, so syncChecks() must have run after a box or the
// channel count changed.
QVector<int> summedview::checkedChannels() const
{
    QVector<int> channels;
    for (int ci = 0; ci < channelCount(); ++ci)
        if (m_sum->checked(ci))
            channels.append(ci);
    return channels;
}

QString summedview::channelShort(int ci) const
{
    return sumtexts::channelNumber(ci);
}

// Once an image is bound, ci indexes its records unchecked and must lie in 0 .. kChannelCount - 1.
// Without an image the name is that of id 0.
QString summedview::channelTitle(int ci) const
{
    const int id = m_image ? int(m_image->scene.outchn[ci].channelNameId) : 0;
    return channelShort(ci) + QStringLiteral("  ") + speakerName(id);
}

// ---- following the image ------------------------------------------------------------------------------

void summedview::follow()
{
    // A hidden window does no work here; prepareShown() marks everything stale so that the next
    // visible call catches up.
    if (!m_image || !isVisible())
        return;
    const int count = channelCount();
    // prepareShown() sets m_shownCount to -1, which no clamped count can equal, so the rows are
    // laid out again after it.
    const bool relaid = count != m_shownCount;
    bool renamed = relaid;
    QVector<int> changed;
    for (int ci = 0; ci < kChannelCount; ++ci) {
        // m_taken holds the record last given to the sum. A channel is passed on only when its
        // bytes differ from that copy, so an edit to one channel recomputes one channel.
        const tvam_outchn &now = m_image->scene.outchn[ci];
        tvam_outchn &taken = m_taken[size_t(ci)];
        const bool valid = m_takenValid[size_t(ci)];
        if (valid && std::memcmp(&now, &taken, sizeof now) == 0)
            continue;
        // Has to be read before the copy below overwrites the old name id. Names are rewritten
        // only for a new id, a first take or a new channel count, not for each change of level or
        // delay.
        renamed |= !valid || now.channelNameId != taken.channelNameId;
        taken = now;
        m_takenValid[size_t(ci)] = true;
        m_sum->setChannel(ci, now);
        changed.append(ci);
    }
    // A new channel count goes on even when no record changed, since rows, checks and the graph
    // depend on it.
    if (changed.isEmpty() && !relaid)
        return;
    // "Sent" holds until the tuning moves on (an undo, another edit).
    if (m_saidSent) {
        m_saidSent = false;
        tell(nullptr);
    }
    // A proposal for a pair holds for the records it was made from.
    if (m_pair && (changed.contains(m_pairA) || changed.contains(m_pairB))) {
        // The proposal is dropped before the graph is updated at the end, as channelsChanged()
        // does not rebuild a pair's lines.
        dropPair();
        tell([] { return lang("sum.pairChanged"); });
    }
    if (relaid) {
        m_shownCount = count;
        for (int ci = 0; ci < kChannelCount; ++ci) {
            const bool shown = ci < count;
            const row &r = m_rows[size_t(ci)];
            for (QWidget *w : std::initializer_list<QWidget *>{r.box, r.distance, r.delay, r.proposed})
                w->setVisible(shown);
        }
        // The checks are set before setChannelCount(), which rebuilds the graph's lines from them.
        syncChecks();
        showPhaseNote();
        m_graph->setChannelCount(count);
    }
    if (renamed)
        showNames();
    for (int ci : changed)
        showDelay(ci);
    // Runs also with an empty list, after a change of count alone; the graph then still rebuilds
    // its sum.
    m_graph->channelsChanged(changed);
}

// Neither argument is needed, because syncChecks() reads all boxes again. The graph needs every
// line, since a curve may have to appear or vanish.
void summedview::channelToggled(int, bool)
{
    syncChecks();
    m_graph->allChanged();
    showPhaseNote();
}

void summedview::syncChecks()
{
    // A channel the model does not have plays nothing, whatever its hidden box says.
    const int count = channelCount();
    for (int ci = 0; ci < kChannelCount; ++ci)
        m_sum->setChecked(ci, ci < count && m_rows[size_t(ci)].box->isChecked());
}

// For one channel's measurement that came, went or was replaced. A pair that includes the channel
// is dropped, because its proposal was made with the earlier measurement.
void summedview::measurementChanged(int ci)
{
    if (ci < 0 || ci >= kChannelCount)
        return;
    takeMeasurement(ci);
    if (m_pair && (ci == m_pairA || ci == m_pairB)) {
        dropPair();
        tell([] { return lang("sum.pairChanged"); });
    }
    showPhaseNote();
    m_graph->allChanged();
}

void summedview::takeMeasurements()
{
    for (int ci = 0; ci < kChannelCount; ++ci)
        takeMeasurement(ci);
    showPhaseNote();
    m_graph->allChanged();
}

// Reads the lookup afresh and brings the sum, m_unusable and m_measurements into step for one
// channel. An empty lookup function counts as no measurement.
void summedview::takeMeasurement(int ci)
{
    std::optional<measuredCurve> m = m_lookup ? m_lookup(ci) : std::nullopt;
    m_unusable[size_t(ci)] = false;
    if (m && m_sum->setMeasurement(ci, *m) != measuredProblem::None) {
        // The chain would not take it: the channel is summed electrically, and the note says why.
        m_unusable[size_t(ci)] = true;
        // Emptying it here leads to clearMeasurement() below, so a measurement accepted earlier
        // does not stay in the sum once its replacement is refused.
        m.reset();
    }
    if (!m)
        m_sum->clearMeasurement(ci);
    // Moved last, after the sum has read it; m_measurements therefore holds only curves the sum
    // accepted.
    m_measurements[size_t(ci)] = std::move(m);
}

// Takes the measurements at once but only marks the records stale; a follow() while the window is
// visible has to come after it to load them.
void summedview::prepareShown()
{
    // Whatever changed while the window was hidden: the store's measurements and every record.
    m_takenValid.fill(false);
    m_shownCount = -1;
    takeMeasurements();
}

// ---- what the rows and notes show ---------------------------------------------------------------------

void summedview::showNames()
{
    // All boxes get a caption, also those of channels the model lacks, while the pair boxes list
    // only the channels it has.
    for (int ci = 0; ci < kChannelCount; ++ci)
        captionfit::setCaption(m_rows[size_t(ci)].box, channelTitle(ci));
    const int count = channelCount();
    QStringList names;
    for (int ci = 0; ci < count; ++ci)
        names << channelTitle(ci);
    for (int k = 0; k < 2; ++k) {
        QComboBox *box = m_pairBoxes[size_t(k)];
        // A first pair, until the user chooses: the first two channels.
        const int chosen = box->currentIndex() >= 0 ? box->currentIndex() : k;
        // Keeps the refill from sending the box's own change signals.
        const QSignalBlocker block(box);
        captionfit::setItems(box, names);
        captionfit::setCurrentItem(box, count > 0 ? std::min(chosen, count - 1) : -1);
    }
    if (m_crossover->text().isEmpty())
        pairChosen();
}

void summedview::showDelay(int ci)
{
    if (!m_image)
        return;
    const tvam_outchn &c = m_image->scene.outchn[ci];
    QString text = QString::number(channelDelayMs(c), 'f', 2);
    // An inverted channel shows its polarity behind the delay: 3.456 ms inverted reads "3.46
    // 180°".
    if (channelInverted(c))
        text += QStringLiteral("  180°");
    captionfit::setCaption(m_rows[size_t(ci)].delay, text);
}

void summedview::showProposal()
{
    // All cells are blanked first, so a channel left out of the new proposal does not keep an old
    // value.
    for (int ci = 0; ci < kChannelCount; ++ci)
        captionfit::setCaption(m_rows[size_t(ci)].proposed, QString());
    for (const sumTiming &t : m_proposal) {
        if (t.channel < 0 || t.channel >= kChannelCount)
            continue;
        QString text = QString::number(t.delayMs, 'f', 2);
        // A negative phase means none is shown: 1.5 ms with phase 90 reads "1.50  90°", with phase
        // -1 just "1.50".
        if (t.phase >= 0)
            text += QStringLiteral("  %1°").arg(t.phase);
        captionfit::setCaption(m_rows[size_t(t.channel)].proposed, text);
    }
    updateApply();
}

// Builds one note from the checked channels only. The electrical text stands when none of them is
// measured, a list of minimum-phase channels replaces it, and refused measurements are added
// behind either one after two spaces.
void summedview::showPhaseNote()
{
    QStringList minimum, unusable;
    bool anyMeasured = false;
    for (int ci : checkedChannels()) {
        anyMeasured |= m_sum->measured(ci);
        if (m_sum->minimumPhase(ci))
            minimum << channelShort(ci);
        if (m_unusable[size_t(ci)])
            unusable << channelShort(ci);
    }
    QString note = anyMeasured ? QString() : lang("sum.electrical");
    if (!minimum.isEmpty())
        note = lang("sum.minimumPhase").arg(minimum.join(QStringLiteral(", ")));
    if (!unusable.isEmpty())
        note += (note.isEmpty() ? QString() : QStringLiteral("  ")) +
                lang("sum.unusableNote").arg(unusable.join(QStringLiteral(", ")));
    captionfit::setCaption(m_phaseNote, note);
}

// Takes a function instead of a finished string, so that retranslate() can ask for the same
// message in the new language. Null clears the status. It also resets m_saidSent, so a caller that
// wants the flag set must do so afterwards.
void summedview::tell(std::function<QString()> text)
{
    m_saidSent = false;
    m_statusText = std::move(text);
    m_status->setText(m_statusText ? m_statusText() : QString());
    m_status->setToolTip(m_status->text());
}

void summedview::setApplyPossible(bool possible)
{
    m_applyPossible = possible;
    updateApply();
}

void summedview::updateApply()
{
    // Both conditions count, so whatever changes m_applyPossible or m_proposal has to end here;
    // showProposal() does so for the proposal.
    m_apply->setEnabled(m_applyPossible && !m_proposal.empty());
}

// Rewrites what contains words; the delay and proposal cells hold only numbers and signs and are
// left alone.
void summedview::retranslate()
{
    captionfit::setCaption(m_title, lang("sum.title"));
    for (int c = 0; c < kColumns; ++c)
        captionfit::setCaption(m_headers[size_t(c)], lang(kHeaderKeys[c]));
    captionfit::setCaption(m_fromDistances, lang("sum.fromDistances"));
    captionfit::setCaption(m_fromMeasurements, lang("sum.fromMeasurements"));
    captionfit::setCaption(m_pairCaption, lang("sum.pair"));
    captionfit::setCaption(m_crossoverCaption, lang("sum.crossover"));
    captionfit::setCaption(m_align, lang("sum.align"));
    captionfit::setCaption(m_apply, lang("sum.apply"));
    captionfit::setCaption(m_modelNote, lang("sum.model"));
    m_graph->setLegend(lang("sum.legendSum"), lang("sum.legendBefore"), lang("sum.legendAfter"));
    showNames();
    showPhaseNote();
    // tell() clears the flag, so it is saved and put back; otherwise a change of language would
    // make follow() leave the "sent" message standing after the next edit.
    const bool sent = m_saidSent;
    tell(m_statusText);
    m_saidSent = sent;
}

void summedview::slot_onclose(int, QString)
{
    close();
}
