/*
 * Keeps the recording controls and the recorder in step, in both directions. ShowChoice copies the
 * recorder's input, hang time and limits into the widgets, at the start and again at each
 * SettingsChanged; the edit handlers pass the user's changes to the recorder and then store them.
 * Filling marks the stretches where code, not the user, changes the input list, so that those
 * changes are not taken for a choice. The list begins with Off alone and is filled with devices
 * when it is opened.
 */
#include "ui/activity/RecordingBar.h"

#include "audio/Recorder.h"
#include "audio/RecordingFiles.h"
#include "audio/RecordingSettings.h"

#include <QAudioDevice>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMediaDevices>
#include <QProgressBar>
#include <QSpinBox>
#include <QVBoxLayout>

#include <cmath>
#include <functional>

namespace {

constexpr double Gib = 1024.0 * 1024.0 * 1024.0;
// The meter's range: 60 dB below full scale to full scale.
constexpr double MeterFloorDb = -60;

// Looks the inputs up each time its list opens.
class TInputList : public QComboBox {
public:
    TInputList(std::function<void()> refresh, QWidget* parent)
        : QComboBox(parent), Refresh(std::move(refresh))
    {
    }

    void showPopup() override
    {
        // Runs before the base call, so that the popup opens with the devices found just now.
        Refresh();
        QComboBox::showPopup();
    }

private:
    std::function<void()> Refresh;
};

} // namespace

TRecordingBar::TRecordingBar(TRecorder* recorder, QWidget* parent)
    : QFrame(parent), Recorder(recorder)
{
    setObjectName(QStringLiteral("RecordingBar"));
    InputLabel = new QLabel(QStringLiteral("Record from:"), this);
    InputLabel->setObjectName(QStringLiteral("InputLabel"));
    InputChoice = new TInputList([this] { RefreshInputs(); }, this);
    InputChoice->setObjectName(QStringLiteral("InputChoice"));
    // Wide enough for a sound card's usual description, however long the longest one is.
    InputChoice->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    InputChoice->setMinimumContentsLength(28);
    InputLabel->setBuddy(InputChoice);
    LevelMeter = new QProgressBar(this);
    LevelMeter->setObjectName(QStringLiteral("LevelMeter"));
    LevelMeter->setRange(0, 100);
    LevelMeter->setTextVisible(false);
    LevelMeter->setMaximumWidth(120);
    LevelMeter->setToolTip(QStringLiteral("What the input hears"));

    SettingsPanel = new QFrame(this);
    SettingsPanel->setObjectName(QStringLiteral("SettingsPanel"));
    HangTimeEdit = new QDoubleSpinBox(SettingsPanel);
    HangTimeEdit->setObjectName(QStringLiteral("HangTimeEdit"));
    HangTimeEdit->setRange(0, 10);
    HangTimeEdit->setDecimals(1);
    HangTimeEdit->setSingleStep(0.5);
    HangTimeEdit->setSuffix(QStringLiteral(" s"));
    HangTimeEdit->setToolTip(QStringLiteral("How long a recording goes on after its hit ends"));
    LimitDaysEdit = new QSpinBox(SettingsPanel);
    LimitDaysEdit->setObjectName(QStringLiteral("LimitDaysEdit"));
    LimitDaysEdit->setRange(1, 3650);
    LimitDaysEdit->setSuffix(QStringLiteral(" days"));
    LimitGibEdit = new QDoubleSpinBox(SettingsPanel);
    LimitGibEdit->setObjectName(QStringLiteral("LimitGibEdit"));
    LimitGibEdit->setRange(0.1, 10000);
    LimitGibEdit->setDecimals(1);
    LimitGibEdit->setSuffix(QStringLiteral(" GiB"));
    auto* settings = new QHBoxLayout(SettingsPanel);
    settings->setContentsMargins(0, 0, 0, 0);
    settings->addWidget(new QLabel(QStringLiteral("Hang time:"), SettingsPanel));
    settings->addWidget(HangTimeEdit);
    settings->addSpacing(12);
    settings->addWidget(new QLabel(QStringLiteral("Keep up to"), SettingsPanel));
    settings->addWidget(LimitDaysEdit);
    settings->addWidget(new QLabel(QStringLiteral("or"), SettingsPanel));
    settings->addWidget(LimitGibEdit);

    StatusLine = new QLabel(this);
    StatusLine->setObjectName(QStringLiteral("RecordingStatusLine"));
    StatusLine->setTextFormat(Qt::PlainText);
    StatusLine->setWordWrap(true);

    settings->addStretch();
    auto* row = new QHBoxLayout;
    row->addWidget(InputLabel);
    row->addWidget(InputChoice);
    row->addWidget(LevelMeter);
    row->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(row);
    layout->addWidget(SettingsPanel);
    layout->addWidget(StatusLine);

    // The widgets take the recorder's values before any handler is connected, so building the bar
    // changes and stores nothing.
    ShowChoice();
    connect(InputChoice, &QComboBox::currentIndexChanged, this, &TRecordingBar::InputChoiceChange);
    // editingFinished comes on Enter or when the box loses focus, not from setValue. A half-typed
    // number is therefore not applied, and ShowChoice can set the three boxes without the Filling
    // guard.
    connect(HangTimeEdit, &QDoubleSpinBox::editingFinished, this,
            &TRecordingBar::HangTimeEditChange);
    connect(LimitDaysEdit, &QSpinBox::editingFinished, this, &TRecordingBar::LimitEditChange);
    connect(LimitGibEdit, &QDoubleSpinBox::editingFinished, this, &TRecordingBar::LimitEditChange);
    connect(Recorder, &TRecorder::LevelChanged, this, &TRecordingBar::ShowLevel);
    connect(Recorder, &TRecorder::SettingsChanged, this, &TRecordingBar::ShowChoice);
    connect(Recorder, &TRecorder::StatusChanged, this, &TRecordingBar::UpdateStatus);
}

void TRecordingBar::ShowChoice()
{
    // Adding the first item and setting the index both emit currentIndexChanged. Without the flag,
    // showing the recorder's state would set and store the input again.
    Filling = true;
    // Off must stay at index 0 with an empty id: RefreshInputs keeps that entry, and it is what is
    // shown while the recorder is off.
    if (InputChoice->count() == 0) {
        InputChoice->addItem(QStringLiteral("Off"), QString());
    }
    int shown = 0;
    if (Recorder->On()) {
        shown = InputChoice->findData(Recorder->Input());
        // The chosen input may not be listed, because the list was never opened or the device is
        // unplugged. It is then added under the recorder's own name for it: with only Off listed,
        // the new entry gets index 1 and is selected.
        if (shown < 0) {
            InputChoice->addItem(Recorder->InputName(), Recorder->Input());
            shown = InputChoice->count() - 1;
        }
    }
    InputChoice->setCurrentIndex(shown);
    Filling = false;
    HangTimeEdit->setValue(double(Recorder->HangTime().count()) / 1000);
    LimitDaysEdit->setValue(Recorder->Limit().Days);
    LimitGibEdit->setValue(double(Recorder->Limit().Bytes) / Gib);
    LevelMeter->setVisible(Recorder->On());
    SettingsPanel->setVisible(Recorder->On());
    UpdateStatus();
}

void TRecordingBar::RefreshInputs()
{
    Filling = true;
    // Only Off survives. Removing the current entry moves the selection, which without Filling
    // would count as the user choosing another input.
    while (InputChoice->count() > 1) {
        InputChoice->removeItem(1);
    }
    const QList<QAudioDevice> inputs = QMediaDevices::audioInputs();
    for (const QAudioDevice& input : inputs) {
        // The description is what the user reads, the id is what gets chosen and stored, so two
        // devices with the same description stay distinct.
        InputChoice->addItem(input.description(), QString::fromUtf8(input.id()));
    }
    Filling = false;
    // Selects the recorder's input again by its id, since the removals above lost the selection,
    // and puts it back in the list if the lookup did not find it.
    ShowChoice();
}

void TRecordingBar::InputChoiceChange(int index)
{
    if (Filling) {
        return;
    }
    const QString input = InputChoice->itemData(index).toString();
    Recorder->SetInput(input);
    SaveRecordingInput(input);
}

void TRecordingBar::HangTimeEditChange()
{
    // Seconds to whole milliseconds, 1.5 giving 1500. Rounded, because many decimals have no exact
    // double and cutting off could lose a millisecond.
    const std::chrono::milliseconds hang(qRound64(HangTimeEdit->value() * 1000));
    // Leaving the box without an edit also ends here; an equal value is neither set nor stored
    // again.
    if (hang != Recorder->HangTime()) {
        Recorder->SetHangTime(hang);
        SaveRecordingHangTime(hang);
    }
}

void TRecordingBar::LimitEditChange()
{
    TSpaceLimit limit;
    limit.Days = LimitDaysEdit->value();
    // The box counts in units of 1024³ bytes, so 1.5 becomes 1,610,612,736 bytes.
    limit.Bytes = qRound64(LimitGibEdit->value() * Gib);
    if (limit.Days != Recorder->Limit().Days || limit.Bytes != Recorder->Limit().Bytes) {
        Recorder->SetLimit(limit);
        SaveRecordingLimit(limit);
        // The status text names the byte limit, so it is rebuilt with the new one.
        UpdateStatus();
    }
}

void TRecordingBar::ShowLevel(double peak)
{
    // A peak of zero has no logarithm and is taken as the meter's floor. A peak of 0.1 is -20 dB,
    // which is 40 of the 60 dB range and shows as 66; peaks above 1 are held at 100.
    const double db = peak > 0 ? 20 * std::log10(peak) : MeterFloorDb;
    LevelMeter->setValue(int(std::clamp((db - MeterFloorDb) / -MeterFloorDb, 0.0, 1.0) * 100));
}

QString TRecordingBar::StatusText() const
{
    QStringList lines = Recorder->StatusLines();
    // With recording off the line still appears while earlier recordings take up space.
    if (Recorder->On() || Recorder->SpaceInUse() > 0) {
        const QLocale locale;
        lines << QStringLiteral("Recordings take %1 of the %2 that they may, in %3.")
                     .arg(locale.formattedDataSize(Recorder->SpaceInUse()),
                          locale.formattedDataSize(Recorder->Limit().Bytes),
                          QDir::toNativeSeparators(
                              QDir(Recorder->HistoryFolder())
                                  .filePath(QLatin1String(RecordingsFolderName))));
    }
    return lines.join(u'\n');
}

void TRecordingBar::UpdateStatus()
{
    // Once capturing ends, the meter would otherwise keep showing the last level it was given.
    if (!Recorder->Capturing()) {
        LevelMeter->setValue(0);
    }
    const QString text = StatusText();
    StatusLine->setText(text);
    // An empty line is hidden, so that it takes no room in the layout.
    StatusLine->setVisible(!text.isEmpty());
}
