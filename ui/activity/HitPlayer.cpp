/*
 * Plays the recordings of the hits chosen in the Activity page's tables and copies the recordings
 * of the filtered hits to a folder. Playing one hit from the hits table takes its path straight
 * from the recording column. Playing onwards, or from the frequency table, first asks the history
 * through Reader, and playback starts in the callback that brings the file names. Copying runs
 * through Saver, which reports back by signals. Both kinds of work write to the same status line,
 * so the later message replaces the earlier one.
 */
#include "ui/activity/HitPlayer.h"

#include "audio/Recorder.h"
#include "audio/RecordingPlayer.h"
#include "station/HistoryExport.h"
#include "station/HistoryModels.h"
#include "station/HistoryReader.h"
#include "station/HistoryRecordings.h"
#include "station/HitHistory.h"
#include "ui/activity/ActivityUnit.h"
#include "ui/activity/RecordingColumn.h"
#include "ui/common/ErrorBox.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QSlider>
#include <QSortFilterProxyModel>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// Minutes are not folded into hours: 125400 ms gives 2:05, and 3725000 ms gives 62:05. Parts of a
// second are cut off.
QString Clock(qint64 ms)
{
    const qint64 seconds = ms / 1000;
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

} // namespace

// The frame must already have its History, HitsView and FrequencyView, as they are used here.
// Frame, column and recorder are kept as plain pointers and not owned; the reader, the saver and
// the player are children of this widget and go with it.
THitPlayer::THitPlayer(TActivityFrame* frame, TRecordingColumn* column, TRecorder* recorder,
                       QWidget* parent)
    : QFrame(parent), Frame(frame), Column(column), Recorder(recorder),
      Reader(new THistoryReader(*frame->History, this)),
      Saver(new THistoryExport(*frame->History, this))
{
    setObjectName(QStringLiteral("HitPlayer"));
    Player = new TRecordingPlayer(this);
    Player->setObjectName(QStringLiteral("Player"));
    PlayButton = new QPushButton(QStringLiteral("Play"), this);
    PlayButton->setObjectName(QStringLiteral("PlayButton"));
    StopButton = new QPushButton(QStringLiteral("Stop"), this);
    StopButton->setObjectName(QStringLiteral("StopButton"));
    PlayFromHereButton = new QPushButton(QStringLiteral("Play from here"), this);
    PlayFromHereButton->setObjectName(QStringLiteral("PlayFromHereButton"));
    SaveRecordingsButton = new QPushButton(QStringLiteral("Save Recordings\u2026"), this);
    SaveRecordingsButton->setObjectName(QStringLiteral("SaveRecordingsButton"));
    StopSavingButton = new QPushButton(QStringLiteral("Stop saving"), this);
    StopSavingButton->setObjectName(QStringLiteral("StopSavingButton"));
    StopSavingButton->hide();
    PositionBar = new QSlider(Qt::Horizontal, this);
    PositionBar->setObjectName(QStringLiteral("PositionBar"));
    PositionBar->setEnabled(false);
    PositionLabel = new QLabel(this);
    PositionLabel->setObjectName(QStringLiteral("PositionLabel"));
    PositionLabel->setTextFormat(Qt::PlainText);
    StatusLine = new QLabel(this);
    StatusLine->setObjectName(QStringLiteral("PlayerStatusLine"));
    StatusLine->setTextFormat(Qt::PlainText);
    StatusLine->setWordWrap(true);
    StatusLine->hide();

    auto* row = new QHBoxLayout;
    row->addWidget(PlayButton);
    row->addWidget(StopButton);
    row->addWidget(PlayFromHereButton);
    row->addWidget(PositionBar, 1);
    row->addWidget(PositionLabel);
    row->addWidget(SaveRecordingsButton);
    row->addWidget(StopSavingButton);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(row);
    layout->addWidget(StatusLine);

    connect(PlayButton, &QPushButton::clicked, this, &THitPlayer::PlayButtonClick);
    connect(StopButton, &QPushButton::clicked, this, &THitPlayer::StopButtonClick);
    connect(PlayFromHereButton, &QPushButton::clicked, this, &THitPlayer::PlayFromHereButtonClick);
    connect(SaveRecordingsButton, &QPushButton::clicked, this,
            [this] { Guarded([this] { SaveRecordingsButtonClick(); }); });
    // sliderMoved comes only from the user's dragging, not from setValue, so the updates made by
    // ShowPosition do not seek in the recording.
    connect(PositionBar, &QSlider::sliderMoved, Player, &TRecordingPlayer::Seek);
    connect(Player, &TRecordingPlayer::Started, this, [this] {
        SetStatus({});
        ShowPosition();
    });
    connect(Player, &TRecordingPlayer::PositionChanged, this, &THitPlayer::ShowPosition);
    connect(Player, &TRecordingPlayer::Stopped, this, &THitPlayer::ShowPosition);
    connect(Player, &TRecordingPlayer::Failed, this, &THitPlayer::SetStatus);
    connect(StopSavingButton, &QPushButton::clicked, Saver, &THistoryExport::Stop);
    connect(Saver, &THistoryExport::Progress, this, [this](qint64 copied, qint64 total) {
        SetStatus(QStringLiteral("Saving recordings: %1 of %2\u2026")
                      .arg(QLocale().toString(copied), QLocale().toString(total)));
    });
    connect(Saver, &THistoryExport::Finished, this, &THitPlayer::SavingFinished);
    // The column is asked for its state and place at each click, so the test holds when it is
    // shown, hidden or moved later.
    connect(Frame->HitsView, &QTableView::clicked, this, [this](const QModelIndex& index) {
        if (Column->Shown() && index.column() == Column->Column()) {
            PlayRow(index.row());
        }
    });
    // The space key goes to the table that has the focus, so both tables are watched.
    Frame->HitsView->installEventFilter(this);
    Frame->FrequencyView->installEventFilter(this);
    ShowPosition();
}

// Space without modifiers stops what is playing, or else does what the Play button does. Returning
// true keeps the key from the table, which would otherwise use it for its selection; with a
// modifier held the key reaches the table as usual.
bool THitPlayer::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Space &&
        static_cast<QKeyEvent*>(event)->modifiers() == Qt::NoModifier) {
        if (Player->Playing()) {
            StopButtonClick();
        } else {
            PlayButtonClick();
        }
        return true;
    }
    return QFrame::eventFilter(watched, event);
}

// Empty when the row has no facts, its recording was removed or no path was noted. A relative path
// is resolved against the recorder's present history folder. Whether the file exists is not
// checked here.
QString THitPlayer::RecordingOf(int hitRow) const
{
    const TRecordingFacts* facts = Column->Facts(hitRow);
    if (!facts || facts->Removed || facts->Path.isEmpty()) {
        return {};
    }
    return QDir(Recorder->HistoryFolder()).filePath(facts->Path);
}

// The hits table needs no query, as its rows carry the path; no current row is passed on as -1,
// which PlayRow answers with its message. The frequency table has to look its hit up in the
// history.
void THitPlayer::PlayButtonClick()
{
    if (Frame->ViewTabs->currentWidget() == Frame->HitsView) {
        const QModelIndex current = Frame->HitsView->selectionModel()->currentIndex();
        PlayRow(current.isValid() ? current.row() : -1);
    } else {
        PlayFromFile(false);
    }
}

void THitPlayer::PlayRow(int hitRow)
{
    const QString file = hitRow >= 0 ? RecordingOf(hitRow) : QString();
    if (file.isEmpty()) {
        SetStatus(QStringLiteral("That hit has no recording to play."));
        return;
    }
    Player->Play({file});
}

void THitPlayer::PlayFromHereButtonClick()
{
    PlayFromFile(true);
}

// Builds a query for the table shown and plays what it finds: everything from the chosen place on
// when fromHere is set, otherwise one recording. The jobs capture copies of the filter and the
// place or frequency, never a widget or model, so a later change of the views does not alter a
// request already made.
void THitPlayer::PlayFromFile(bool fromHere)
{
    const QString none = fromHere ? QStringLiteral("No recording to play from there.")
                                  : QStringLiteral("That hit has no recording to play.");
    // The hits model's filter serves both tables, so a frequency's recording is also looked for
    // only within the range and text chosen.
    const THistoryFilter filter = Frame->HitsModel->Filter();
    std::function<QStringList(const QSqlDatabase&)> job;
    if (Frame->ViewTabs->currentWidget() == Frame->HitsView) {
        const QModelIndex current = Frame->HitsView->selectionModel()->currentIndex();
        if (!current.isValid()) {
            SetStatus(none);
            return;
        }
        const THitPlace from = Frame->HitsModel->RowPlace(current.row());
        job = [filter, from](const QSqlDatabase& db) { return RecordingsFrom(db, filter, from); };
    } else {
        // A frequency stands for its latest hit with a recording.
        const QModelIndex current = Frame->FrequencyView->selectionModel()->currentIndex();
        if (!current.isValid()) {
            SetStatus(none);
            return;
        }
        // The view's index belongs to the sorted proxy. Without mapping it to the source, the row
        // number would pick another frequency as soon as the table is sorted differently.
        const quint64 frequency =
            Frame->FrequencyModel->Row(Frame->FrequencyOrder->mapToSource(current).row())
                .FrequencyHz;
        job = [filter, frequency, fromHere](const QSqlDatabase& db) {
            const std::optional<THitPlace> latest = LatestRecordedHit(db, filter, frequency);
            if (!latest) {
                return QStringList();
            }
            const QStringList files = RecordingsFrom(db, filter, *latest);
            // Play keeps only the first file of the list; mid on an empty list gives an empty
            // list, which the callback reports.
            return fromHere ? files : files.mid(0, 1);
        };
    }
    // Each request takes the next number, and an answer is used only if its number is still the
    // latest. If request 5 is made while 4 is being read, the files of 4 are dropped and cannot
    // replace those of 5.
    const quint64 generation = ++PlayGeneration;
    Reader->Run<QStringList>(job, [this, generation, none](const QStringList& files) {
        if (generation != PlayGeneration) {
            return;
        }
        if (files.isEmpty()) {
            SetStatus(none);
            return;
        }
        const QDir folder(Recorder->HistoryFolder());
        QStringList paths;
        for (const QString& file : files) {
            paths << folder.filePath(file);
        }
        Player->Play(paths);
    });
}

void THitPlayer::StopButtonClick()
{
    Player->Stop();
}

// Runs on each start, move and stop of the player, and once from the constructor to set the idle
// state.
void THitPlayer::ShowPosition()
{
    const bool playing = Player->Playing();
    PositionBar->setEnabled(playing);
    StopButton->setEnabled(playing);
    // While the user holds the handle, playback must not pull it away. The range is set before the
    // value because a slider clamps its value to the range it has at that moment.
    if (!PositionBar->isSliderDown()) {
        PositionBar->setRange(0, int(Player->LengthMs()));
        PositionBar->setValue(int(Player->PositionMs()));
    }
    PositionLabel->setText(playing ? QStringLiteral("%1 / %2").arg(Clock(Player->PositionMs()),
                                                                   Clock(Player->LengthMs()))
                                   : QString());
}

// An empty text hides the line, so it takes no room in the layout.
void THitPlayer::SetStatus(const QString& text)
{
    Status = text;
    StatusLine->setText(text);
    StatusLine->setVisible(!text.isEmpty());
}

QString THitPlayer::StatusText() const
{
    return Status;
}

// open() returns at once and the folder comes later through fileSelected; a cancelled dialog
// starts nothing. The dialog deletes itself on closing.
void THitPlayer::SaveRecordingsButtonClick()
{
    auto* dialog = new QFileDialog(this, QStringLiteral("Save Recordings"), QDir::homePath());
    dialog->setObjectName(QStringLiteral("SaveRecordingsDialog"));
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QFileDialog::fileSelected, this, &THitPlayer::SaveRecordings);
    dialog->open();
}

bool THitPlayer::Saving() const
{
    return Saver->Running();
}

// A call during a running save is ignored, leaving that save as it is. The filter and the ids of
// the hits going on are taken here, when the folder is known, so they reflect the views at this
// moment and not when the dialog was opened.
void THitPlayer::SaveRecordings(const QString& folder)
{
    if (Saving()) {
        return;
    }
    SaveRecordingsButton->setEnabled(false);
    StopSavingButton->show();
    SetStatus(QStringLiteral("Saving recordings\u2026"));
    Saver->StartRecordings(folder, Frame->HitsModel->Filter(), Frame->History->GoingOnIds());
}

// The buttons are put back before the outcome is looked at, so a failed or stopped save can be
// started again. An error is tested first and wins over a stop; it clears the status line, where
// the last progress text would otherwise remain, and goes to the error box.
void THitPlayer::SavingFinished(const THistoryExportResult& result, const QString& folder)
{
    SaveRecordingsButton->setEnabled(true);
    StopSavingButton->hide();
    if (!result.Error.isEmpty()) {
        SetStatus({});
        ShowError(result.Error);
    } else if (result.Stopped) {
        SetStatus(QStringLiteral("Saving stopped: %1 recordings were copied into %2.")
                      .arg(QLocale().toString(result.Rows), QDir::toNativeSeparators(folder)));
    } else {
        SetStatus(QStringLiteral("%1 recordings saved in %2, with the hits in %3.")
                      .arg(QLocale().toString(result.Rows), QDir::toNativeSeparators(folder),
                           QFileInfo(result.Csv).fileName()));
    }
}
