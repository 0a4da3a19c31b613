/*
 * Lets the user choose a target curve and the limits of an EQ fit for one channel, fits again as
 * the controls change, and shows the curves and figures. setSubject() hands in the channel and its
 * measurement; request() gathers these with the controls' values, refit() keeps what eqfit::fit()
 * returns in m_result, and showResult() puts that on screen. The channel itself is not changed
 * here: applyRequested() only announces that the user wants the result. m_quiet is held while code
 * sets the controls, so that their signals start no fit.
 */
#include "eqfitdialog.h"

#include "channels/speakernames.h"
#include "dialogs.h"
#include "dspmath/filtermath.h"
#include "eq/fitplot.h"
#include "languagetables.h"
#include "layoutscale.h"
#include "measuretext.h"
#include "widgets/captionfit.h"
#include "widgets/mlabel.h"
#include "widgets/notchwheel.h"
#include "widgets/windowchrome.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QSpinBox>

#include <cmath>

namespace {

// Design units (1920 x 1080 canvas).
constexpr int kWindowWidth = 780;
constexpr int kWindowHeight = 700;
const QRect kTitleRect(12, 4, 600, 29);
constexpr int kLeft = 30;
constexpr int kCaptionWidth = 210;
constexpr int kControlLeft = kLeft + kCaptionWidth + 10;
constexpr int kControlWidth = 260;
constexpr int kRowHeight = 32;
constexpr int kRowStep = 42;
constexpr int kFirstRow = 48;
constexpr int kPlotHeight = 190;
constexpr int kFiguresHeight = 64;
constexpr int kButtonHeight = 46;
constexpr int kButtonWidth = 260;
constexpr int kBottomMargin = 22;
constexpr int kTitleFontSize = 16;
constexpr int kTextFontSize = 12;

// The smoothings offered before fitting, and the factor "wider above 1 kHz" applies above the corner.
const double kSmoothings[eqfitdialog::kSmoothingItems] = {smoothingWidth::kTwelfth, smoothingWidth::kSixth,
                                                          smoothingWidth::kThird};
// Paired with kSmoothings by position: the index chosen in the list picks the width in request().
const char *const kSmoothingKeys[eqfitdialog::kSmoothingItems] = {"measure.smoothing1", "measure.smoothing2",
                                                                  "measure.smoothing3"};
constexpr double kWiderAbove = 2.0;
// In the order of TargetFlat, TargetCar and TargetFile, because the list's index is compared with
// those values.
const char *const kTargetKeys[] = {"fit.targetFlat", "fit.targetCar", "fit.targetFile"};

const char *const kTextStyle = "color:white;";
const char *const kProblemStyle = "color:rgb(255,160,150);";
const char *const kBoxStyle =
    "QComboBox,QSpinBox,QDoubleSpinBox{background-color:rgb(34,37,33);color:white;"
    "border:1px solid rgb(125,132,122);border-radius:3px;padding-left:6px;}"
    "QComboBox:disabled,QSpinBox:disabled,QDoubleSpinBox:disabled{color:rgb(140,140,140);"
    "border-color:rgb(80,84,78);}"
    "QComboBox QAbstractItemView{background-color:rgb(34,37,33);color:white;"
    "selection-background-color:rgb(66,173,251);selection-color:white;}"
    "QCheckBox{color:white;}";
const char *const kButtonStyle = "QPushButton{border-image:url(:/res/imgs/EQ_orange.png);color:white;}"
                                 "QPushButton:disabled{border-image:url(:/res/imgs/hui1.png);"
                                 "color:rgb(66,66,66);}";

QString lang(const char *key)
{
    return getLangText(QString::fromLatin1(key));
}

QString db(double v)
{
    return QString::number(v, 'f', 1);
}

} // namespace

eqfitdialog::eqfitdialog()
    : MoveableWidget(kTitleRowHeight), m_titleBar(new QLabel(this)), m_frame(new QWidget(this)),
      m_title(new mLabel(this)), m_close(new mLabel(this)), m_channelLine(new QLabel(this)),
      m_targetCaption(new QLabel(this)), m_bassCaption(new QLabel(this)), m_trebleCaption(new QLabel(this)),
      m_rangeCaption(new QLabel(this)), m_rangeTo(new QLabel(this)), m_boostCaption(new QLabel(this)),
      m_smoothingCaption(new QLabel(this)), m_bandsCaption(new QLabel(this)), m_bandsText(new QLabel(this)),
      m_fileName(new QLabel(this)), m_targetBox(new QComboBox(this)), m_bass(new QDoubleSpinBox(this)),
      m_treble(new QDoubleSpinBox(this)), m_fileButton(new QPushButton(this)), m_low(new QSpinBox(this)),
      m_high(new QSpinBox(this)), m_boost(new QDoubleSpinBox(this)), m_smoothing(new QComboBox(this)),
      m_wider(new QCheckBox(this)), m_plot(new fitplot(this)), m_figures(new QLabel(this)),
      m_apply(new QPushButton(this))
{
    styleWindowChrome(this, {m_titleBar, m_frame, m_title, m_close});
    connect(m_close, &mLabel::onclicked, this, &eqfitdialog::slot_onclose);
    for (QLabel *label :
         {m_channelLine, m_targetCaption, m_bassCaption, m_trebleCaption, m_rangeCaption, m_rangeTo,
          m_boostCaption, m_smoothingCaption, m_bandsCaption, m_bandsText, m_fileName, m_figures})
        label->setStyleSheet(QString::fromLatin1(kTextStyle));
    m_figures->setWordWrap(true);
    m_bandsText->setWordWrap(true);
    m_rangeTo->setAlignment(Qt::AlignCenter);
    // The list's type is spelled out because the boxes are of different classes and no common type
    // would be deduced. Each step of a box can start a fit, so, as in mHlpf, a touchpad's small
    // turn should not step it.
    for (QWidget *box : std::initializer_list<QWidget *>{m_targetBox, m_bass, m_treble, m_low, m_high,
                                                         m_boost, m_smoothing, m_wider}) {
        box->setStyleSheet(QString::fromLatin1(kBoxStyle));
        notchwheel::install(box);
    }
    for (QPushButton *button : {m_fileButton, m_apply}) {
        button->setStyleSheet(QString::fromLatin1(kButtonStyle));
        button->setCursor(Qt::PointingHandCursor);
    }
    // Range and decimals come before the value, since a spin box rounds and clamps what setValue()
    // receives, and a QSpinBox starts out with 0 to 99. Nothing is connected yet, so these first
    // values start no fit.
    m_bass->setRange(-kCarBassRiseMaxDb, kCarBassRiseMaxDb);
    m_bass->setDecimals(1);
    m_bass->setSingleStep(0.5);
    m_bass->setValue(kCarBassRiseDb);
    m_treble->setRange(-kCarTrebleSlopeMaxDbPerDecade, kCarTrebleSlopeMaxDbPerDecade);
    m_treble->setDecimals(1);
    m_treble->setSingleStep(0.5);
    m_treble->setValue(kCarTrebleSlopeDbPerDecade);
    for (QSpinBox *box : {m_low, m_high}) {
        box->setRange(int(kBandFreqMin), int(kBandFreqMax));
        box->setSuffix(QStringLiteral(" Hz"));
    }
    m_low->setValue(int(kBandFreqMin));
    m_high->setValue(int(kBandFreqMax));
    m_boost->setRange(0.0, double(kBandGainMax));
    m_boost->setDecimals(1);
    m_boost->setSingleStep(eqfit::kGainStepDb);
    m_boost->setSuffix(QStringLiteral(" dB"));
    m_boost->setValue(eqfit::kDefaultMaxBoostDb);

    // Shared by the controls that shape the fit but not the target; those that alter the target
    // emit targetChanged() as well.
    auto changed = [this] {
        if (!m_quiet)
            refit();
    };
    // activated() comes only from the user, so setTarget() and retranslate() can move the list
    // without landing here. It also comes when the same item is chosen again: after a cancelled
    // file dialog, choosing the file item once more reopens it. The signal goes out last, when
    // target() and m_result already agree.
    connect(m_targetBox, QOverload<int>::of(&QComboBox::activated), this, [this](int choice) {
        if (choice == TargetFile && m_fileTarget.type != targetCurve::kind::Points)
            chooseTargetFile();
        showTargetControls();
        refit();
        emit targetChanged();
    });
    for (QDoubleSpinBox *box : {m_bass, m_treble})
        connect(box, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this, [this] {
            // Also keeps setTarget() from announcing the caller's own target back to it.
            if (m_quiet)
                return;
            refit();
            emit targetChanged();
        });
    // Unlike the list, the button opens the dialog even when a file has been read, so this is the
    // way to replace one.
    connect(m_fileButton, &QPushButton::clicked, this, [this] {
        chooseTargetFile();
        showTargetControls();
        refit();
        emit targetChanged();
    });
    for (QSpinBox *box : {m_low, m_high})
        connect(box, QOverload<int>::of(&QSpinBox::valueChanged), this, changed);
    connect(m_boost, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this, changed);
    connect(m_smoothing, QOverload<int>::of(&QComboBox::currentIndexChanged), this, changed);
    connect(m_wider, &QCheckBox::toggled, this, changed);
    connect(m_apply, &QPushButton::clicked, this, [this] {
        if (m_result.ok() && m_applyEnabled)
            emit applyRequested();
    });
    retranslate();
    captionfit::setCurrentItem(m_smoothing, kDefaultSmoothingItem);
    showTargetControls();
}

// The members are set first, because retranslate() builds the channel line and the bands text from
// them, and refit() reads them through request().
void eqfitdialog::setSubject(int ci, const tvam_outchn &channel, const measurement::response &measured,
                             bool graphicMode)
{
    const bool another = ci != m_channel;
    m_channel = ci;
    m_record = channel;
    m_measured = measured;
    m_graphic = graphicMode;
    // Only a different channel resets the range to its default; a new measurement of the same
    // channel keeps the range the user set. Both boxes change under m_quiet, so no fit runs with
    // the new low end and the old high one.
    if (another) {
        const QScopedValueRollback<bool> quiet(m_quiet, true);
        const std::array<double, 2> range = eqfit::defaultRange(channel);
        m_low->setValue(int(std::lround(range[0])));
        m_high->setValue(int(std::lround(range[1])));
    }
    retranslate();
    refit();
}

// The button needs both the owner's permission and a good result. showResult() applies the same
// pair of conditions, so it does not matter which of the two changes last.
void eqfitdialog::setApplyEnabled(bool on)
{
    m_applyEnabled = on;
    m_apply->setEnabled(on && m_result.ok());
}

// Moves the controls to a given target without fitting or emitting targetChanged(); the target
// counts from the next refit(). A target of another kind leaves m_fileTarget alone, so the points
// read earlier are still there when the user returns to the file item.
void eqfitdialog::setTarget(const targetCurve &target)
{
    const QScopedValueRollback<bool> quiet(m_quiet, true);
    switch (target.type) {
    case targetCurve::kind::Car:
        captionfit::setCurrentItem(m_targetBox, TargetCar);
        m_bass->setValue(target.bassRiseDb);
        m_treble->setValue(target.trebleSlopeDbPerDecade);
        break;
    case targetCurve::kind::Points:
        m_fileTarget = target;
        captionfit::setCurrentItem(m_targetBox, TargetFile);
        break;
    default:
        captionfit::setCurrentItem(m_targetBox, TargetFlat);
        break;
    }
    showTargetControls();
}

// Built from the controls at each call, so the list and the two boxes are the only record of a
// flat or car target; just the file's points are stored apart. An index of -1 gives flat.
targetCurve eqfitdialog::target() const
{
    switch (m_targetBox->currentIndex()) {
    case TargetCar:
        return targetCurve::car(m_bass->value(), m_treble->value());
    case TargetFile:
        // Until a file is read the aim stays flat, and the window says so.
        return m_fileTarget.type == targetCurve::kind::Points ? m_fileTarget : targetCurve::flat();
    default:
        return targetCurve::flat();
    }
}

eqfit::request eqfitdialog::request() const
{
    eqfit::request r;
    r.freqs = m_measured.freqs;
    r.db = m_measured.db;
    r.target = target();
    r.rangeLowHz = m_low->value();
    r.rangeHighHz = m_high->value();
    r.maxBoostDb = m_boost->value();
    // An empty list reports -1, which would index before the table; the clamp turns it into the
    // first width.
    const int item = std::clamp(m_smoothing->currentIndex(), 0, kSmoothingItems - 1);
    r.smoothing.octaves = kSmoothings[item];
    // Ticked, the width above the corner is twice the chosen one, so a choice of 1/6 octave would
    // give 1/3 there; unticked, -1.0 is passed in place of a width.
    r.smoothing.octavesAbove = m_wider->isChecked() ? kWiderAbove * kSmoothings[item] : -1.0;
    r.mode = m_graphic ? eqfit::bandMode::Graphic : eqfit::bandMode::Parametric;
    r.channel = m_record;
    return r;
}

// Runs the whole fit before returning, inside the signal of the control that changed. A negative
// m_channel means there is no subject to fit, so the controls may change without effect until
// setSubject() names one.
void eqfitdialog::refit()
{
    if (m_channel < 0)
        return;
    m_result = eqfit::fit(request());
    showResult();
}

// Works from m_result alone and never fits, which lets retranslate() call it just to word the same
// result in another language.
void eqfitdialog::showResult()
{
    m_apply->setEnabled(m_applyEnabled && m_result.ok());
    // Old curves must not stay beside an error: the empty vectors clear the plot, and the error
    // text replaces the figures.
    if (!m_result.ok()) {
        m_plot->setCurves({}, {}, {}, {});
        m_figures->setStyleSheet(QString::fromLatin1(kProblemStyle));
        m_figures->setText(measuretext::fitProblem(m_result.error));
        return;
    }
    m_plot->setCurves(m_result.freqs, m_result.beforeDb, m_result.afterDb, m_result.targetDb);
    QStringList lines;
    lines << lang("fit.before").arg(db(m_result.before.rmsDb), db(m_result.before.maxDb))
          << lang("fit.after")
                 .arg(db(m_result.after.rmsDb), db(m_result.after.maxDb),
                      QString::number(m_result.bandsUsed));
    if (m_result.bypassed)
        lines << lang("fit.bypassed");
    // A refused file does not stop the fit, which goes on with the earlier points or a flat aim.
    // The figures therefore stay, with the refusal added below them and the whole text in the
    // problem colour, but only while the file item is chosen.
    bool problem = false;
    if (!m_fileProblem.isEmpty() && m_targetBox->currentIndex() == TargetFile) {
        lines << m_fileProblem;
        problem = true;
    }
    m_figures->setStyleSheet(QString::fromLatin1(problem ? kProblemStyle : kTextStyle));
    m_figures->setText(lines.join(QLatin1Char('\n')));
}

// Changes only the stored file target, its name and the problem text; the callers refresh the
// controls and fit afterwards. A cancelled dialog changes none of them, so an earlier refusal
// stays on show.
void eqfitdialog::chooseTargetFile()
{
    const QString path =
        dialogs::openFileName(this, lang("fit.targetFileTitle"), QString(), measuretext::fileFilter());
    if (path.isEmpty())
        return;
    const measurement::result read = measurement::readFile(path);
    // The two-argument arg() fills both places in one pass, so a file name that itself contains
    // "%2" is left as it is.
    if (!read.ok()) {
        // The target stays what it was; the window says why the file was not taken.
        m_fileProblem =
            lang("fit.targetRefused").arg(QFileInfo(path).fileName(), measuretext::refusal(*read.error));
        return;
    }
    m_fileProblem.clear();
    m_fileTarget = targetCurve::points(read.data.freqs, read.data.db);
    m_fileTargetName = QFileInfo(path).fileName();
}

// The bass box and the file name lie in the same row of the layout, so they must never show
// together; each belongs to a different choice of target.
void eqfitdialog::showTargetControls()
{
    const int choice = m_targetBox->currentIndex();
    for (QWidget *w : std::initializer_list<QWidget *>{m_bassCaption, m_bass, m_trebleCaption, m_treble})
        w->setVisible(choice == TargetCar);
    for (QWidget *w : std::initializer_list<QWidget *>{m_fileButton, m_fileName})
        w->setVisible(choice == TargetFile);
    // Only chooseTargetFile() sets the name. Points that arrive through setTarget() while it is
    // empty are shown with the "kept" text instead.
    const bool haveFile = m_fileTarget.type == targetCurve::kind::Points;
    captionfit::setCaption(
        m_fileName, haveFile ? (m_fileTargetName.isEmpty() ? lang("fit.targetFileKept") : m_fileTargetName)
                             : lang("fit.targetNoFile"));
}

QString eqfitdialog::channelLine() const
{
    if (m_channel < 0)
        return QString();
    // Channels count from 0 in the code and from 1 on screen: index 0 reads as 1.
    return lang("fit.channel").arg(QString::number(m_channel + 1), speakerName(m_record.channelNameId));
}

// Also the constructor's way of filling both lists for the first time, and setSubject()'s way of
// renewing the texts that depend on the channel and the band mode.
void eqfitdialog::retranslate()
{
    const QScopedValueRollback<bool> quiet(m_quiet, true);
    // The text is shared with a place that ends it in an ellipsis; a window title drops that
    // character.
    captionfit::setCaption(m_title, lang("fitEq").remove(QChar(0x2026)));
    captionfit::setCaption(m_channelLine, channelLine());
    captionfit::setCaption(m_targetCaption, lang("fit.target"));
    captionfit::setCaption(m_bassCaption, lang("fit.bassRise"));
    captionfit::setCaption(m_trebleCaption, lang("fit.trebleSlope"));
    captionfit::setCaption(m_rangeCaption, lang("fit.range"));
    captionfit::setCaption(m_rangeTo, QStringLiteral("\u2013"));
    captionfit::setCaption(m_boostCaption, lang("fit.maxBoost"));
    captionfit::setCaption(m_smoothingCaption, lang("fit.smoothing"));
    captionfit::setCaption(m_bandsCaption, lang("fit.bands"));
    m_bandsText->setText(lang(m_graphic ? "fit.bandsGraphic" : "fit.bandsParametric"));
    captionfit::setCaption(m_wider, lang("fit.widerAbove"));
    captionfit::setCaption(m_fileButton, lang("fit.chooseFile"));
    captionfit::setCaption(m_apply, lang("fit.apply"));
    // Both choices are read before the lists are refilled and put back afterwards. On the first
    // call the lists are empty and report -1, which becomes the first target and the default
    // smoothing.
    const int target = std::max(0, m_targetBox->currentIndex());
    QStringList targets;
    for (const char *key : kTargetKeys)
        targets << lang(key);
    captionfit::setItems(m_targetBox, targets);
    captionfit::setCurrentItem(m_targetBox, target);
    const int smoothing =
        m_smoothing->currentIndex() >= 0 ? m_smoothing->currentIndex() : kDefaultSmoothingItem;
    QStringList smoothings;
    for (const char *key : kSmoothingKeys)
        smoothings << lang(key);
    captionfit::setItems(m_smoothing, smoothings);
    captionfit::setCurrentItem(m_smoothing, smoothing);
    m_bass->setSuffix(QStringLiteral(" dB"));
    m_treble->setSuffix(QStringLiteral(" ") + lang("fit.perDecade"));
    showTargetControls();
    showResult();
}

void eqfitdialog::slot_onclose(int, QString)
{
    close();
}

QSize eqfitdialog::shownSize() const
{
    return QSize(int(layoutX(kWindowWidth)), int(layoutY(kWindowHeight)));
}

// Works in design units throughout: the window's size is converted to them first, and layoutRect()
// scales each rectangle back. Rows run down from the top, the button and figures are set from the
// bottom, and the plot takes what lies between.
void eqfitdialog::layoutContent()
{
    const int w = qRound(designX(width()));
    const int h = qRound(designY(height()));
    layoutWindowChrome({m_titleBar, m_frame, m_title, m_close}, w, h, kTitleRect, kTitleFontSize);
    const int inner = std::max(0, w - 2 * kLeft);
    const int right = kControlLeft + kControlWidth + 20;
    const int rightWidth = std::max(0, w - kLeft - right);
    int y = kFirstRow;
    // Captures y by reference, so each call places its pair at the row reached so far.
    auto row = [&](QWidget *caption, QWidget *control, int controlWidth = kControlWidth) {
        caption->setGeometry(layoutRect(kLeft, y, kCaptionWidth, kRowHeight));
        if (control)
            control->setGeometry(layoutRect(kControlLeft, y, controlWidth, kRowHeight));
    };
    m_channelLine->setGeometry(layoutRect(kLeft, y, inner, kRowHeight));
    y += kRowStep;
    row(m_targetCaption, m_targetBox);
    // Eight units taller than the row and raised by four, so it stays centred on the target list
    // beside it.
    m_fileButton->setGeometry(layoutRect(right, y - 4, std::min(rightWidth, 220), kRowHeight + 8));
    y += kRowStep;
    row(m_bassCaption, m_bass);
    m_fileName->setGeometry(layoutRect(kControlLeft, y, w - kLeft - kControlLeft, kRowHeight));
    y += kRowStep;
    row(m_trebleCaption, m_treble);
    y += kRowStep;
    row(m_rangeCaption, m_low, (kControlWidth - 30) / 2 + 15);
    // Each box is (260 - 30) / 2 + 15 = 130 wide, the same sum as in the call above; with the 30
    // for the dash the row runs from 250 to 540.
    const int half = (kControlWidth - 30) / 2 + 15;
    m_rangeTo->setGeometry(layoutRect(kControlLeft + half, y, 30, kRowHeight));
    m_high->setGeometry(layoutRect(kControlLeft + half + 30, y, half, kRowHeight));
    y += kRowStep;
    row(m_boostCaption, m_boost);
    y += kRowStep;
    row(m_smoothingCaption, m_smoothing);
    m_wider->setGeometry(layoutRect(right, y, rightWidth, kRowHeight));
    y += kRowStep;
    row(m_bandsCaption, nullptr);
    m_bandsText->setGeometry(layoutRect(kControlLeft, y, w - kLeft - kControlLeft, kRowHeight));
    y += kRowStep;
    // At the full 780 x 700 the eight rows end at y = 384, the button starts at 632 and the
    // figures at 560. That leaves 560 - 8 - 384 = 168 for the plot, less than its 190 limit; a
    // lower window shrinks the plot first, down to 40.
    const int buttonTop = h - kBottomMargin - kButtonHeight;
    const int figuresTop = buttonTop - 8 - kFiguresHeight;
    const int plotHeight = std::max(40, std::min(kPlotHeight, figuresTop - 8 - y));
    m_plot->setGeometry(layoutRect(kLeft, y, inner, plotHeight));
    m_figures->setGeometry(layoutRect(kLeft, figuresTop, inner, kFiguresHeight));
    m_apply->setGeometry(layoutRect((w - kButtonWidth) / 2, buttonTop, kButtonWidth, kButtonHeight));
    const QFont font = scaledFont(kTextFontSize);
    // This loop must run before the next one, which copies the font m_targetCaption has been given
    // here.
    for (QWidget *widget : std::initializer_list<QWidget *>{
             m_channelLine, m_targetCaption, m_bassCaption, m_trebleCaption, m_rangeCaption, m_rangeTo,
             m_boostCaption, m_smoothingCaption, m_bandsCaption, m_fileName, m_targetBox, m_smoothing,
             m_wider, m_fileButton, m_apply})
        captionfit::setDesignFont(widget, font);
    // Wrapped text and numbers: never elided, only sized, in the font the captions beside them show.
    for (QWidget *widget :
         std::initializer_list<QWidget *>{m_figures, m_bandsText, m_bass, m_treble, m_low, m_high, m_boost})
        widget->setFont(m_targetCaption->font());
}
