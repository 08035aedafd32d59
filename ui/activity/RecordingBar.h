#pragma once

// TRecordingBar: the Activity page's recording controls. "Record from" offers Off and the
// desktop's audio inputs by their descriptions (looked up only when the list is opened, so that
// with recording off nothing asks the sound server anything); while an input is chosen, a level
// meter shows that it hears something, beside the hang time and the space limit. Below, a line
// says what the recorder has to say and how much space the recordings take. The choices are
// remembered.

#include <QFrame>
#include <QString>

class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QProgressBar;
class QSpinBox;
class TRecorder;

class TRecordingBar : public QFrame {
    Q_OBJECT

public:
    // The recorder is not owned and must outlive the bar.
    explicit TRecordingBar(TRecorder* recorder, QWidget* parent = nullptr);

    // The user's choice: recording from that input, or off.
    void InputChoiceChange(int index);
    void HangTimeEditChange();
    void LimitEditChange();
    // Fills the list with the inputs there are now, keeping the choice.
    void RefreshInputs();
    QString StatusText() const;

    QLabel* InputLabel = nullptr;
    QComboBox* InputChoice = nullptr;
    QProgressBar* LevelMeter = nullptr;
    QFrame* SettingsPanel = nullptr;
    QDoubleSpinBox* HangTimeEdit = nullptr;
    QSpinBox* LimitDaysEdit = nullptr;
    QDoubleSpinBox* LimitGibEdit = nullptr;
    QLabel* StatusLine = nullptr;

private:
    void ShowChoice();
    void ShowLevel(double peak);
    void UpdateStatus();

    TRecorder* Recorder = nullptr;
    bool Filling = false;
};
