#include "ui/activity/HitPlayer.h"

#include "audio/OpusFile.h"
#include "audio/Recorder.h"
#include "audio/RecordingIndex.h"
#include "audio/RecordingPlayer.h"
#include "station/HistoryModels.h"
#include "ui/activity/ActivityUnit.h"
#include "ui/activity/RecordingColumn.h"
#include "ui/common/ErrorBox.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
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
#include <QTimer>
#include <QVBoxLayout>

namespace {

QString Clock(qint64 ms)
{
    const qint64 seconds = ms / 1000;
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

// The hits listed in the view, as it shows them, in its order: the rows that the recordings'
// column stands beside.
TCsvTable ListedHitsCsv(const TRecordingColumn& column)
{
    const QAbstractItemModel* hits = column.sourceModel();
    TCsvTable table;
    for (int field = 0; field < hits->columnCount(); ++field) {
        table.Header << hits->headerData(field, Qt::Horizontal).toString();
    }
    for (int row = 0; row < hits->rowCount(); ++row) {
        QStringList cells;
        for (int field = 0; field < hits->columnCount(); ++field) {
            cells << CsvText(hits->index(row, field).data().toString());
        }
        table.Rows.append(cells);
    }
    return table;
}

} // namespace

THitPlayer::THitPlayer(TActivityFrame* frame, TRecordingColumn* column, TRecorder* recorder,
                       QWidget* parent)
    : QFrame(parent), Frame(frame), Column(column), Recorder(recorder)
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
    CopyTimer = new QTimer(this);
    CopyTimer->setInterval(0);

    auto* row = new QHBoxLayout;
    row->addWidget(PlayButton);
    row->addWidget(StopButton);
    row->addWidget(PlayFromHereButton);
    row->addWidget(PositionBar, 1);
    row->addWidget(PositionLabel);
    row->addWidget(SaveRecordingsButton);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(row);
    layout->addWidget(StatusLine);

    connect(PlayButton, &QPushButton::clicked, this, &THitPlayer::PlayButtonClick);
    connect(StopButton, &QPushButton::clicked, this, &THitPlayer::StopButtonClick);
    connect(PlayFromHereButton, &QPushButton::clicked, this, &THitPlayer::PlayFromHereButtonClick);
    connect(SaveRecordingsButton, &QPushButton::clicked, this,
            [this] { Guarded([this] { SaveRecordingsButtonClick(); }); });
    connect(PositionBar, &QSlider::sliderMoved, Player, &TRecordingPlayer::Seek);
    connect(Player, &TRecordingPlayer::Started, this, [this] {
        SetStatus({});
        ShowPosition();
    });
    connect(Player, &TRecordingPlayer::PositionChanged, this, &THitPlayer::ShowPosition);
    connect(Player, &TRecordingPlayer::Stopped, this, &THitPlayer::ShowPosition);
    connect(Player, &TRecordingPlayer::Failed, this, &THitPlayer::SetStatus);
    connect(CopyTimer, &QTimer::timeout, this, [this] { Guarded([this] { CopyNext(); }); });
    connect(Frame->HitsView, &QTableView::clicked, this, [this](const QModelIndex& index) {
        if (Column->Shown() && index.column() == Column->Column()) {
            PlayRow(index.row());
        }
    });
    Frame->HitsView->installEventFilter(this);
    Frame->FrequencyView->installEventFilter(this);
    ShowPosition();
}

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

QString THitPlayer::RecordingOf(int hitRow) const
{
    const TRecordingFacts* facts = Column->Facts(hitRow);
    if (!facts || facts->Removed || facts->Path.isEmpty()) {
        return {};
    }
    return QDir(Recorder->HistoryFolder()).filePath(facts->Path);
}

int THitPlayer::SelectedHitRow() const
{
    if (Frame->ViewTabs->currentWidget() == Frame->HitsView) {
        const QModelIndex current = Frame->HitsView->selectionModel()->currentIndex();
        return current.isValid() ? current.row() : -1;
    }
    // A frequency stands for its latest hit with a recording.
    const QModelIndex current = Frame->FrequencyView->selectionModel()->currentIndex();
    if (!current.isValid()) {
        return -1;
    }
    const int frequencyRow = Frame->FrequencyOrder->mapToSource(current).row();
    const quint64 frequency = Frame->FrequencyModel->Row(frequencyRow).FrequencyHz;
    for (int row = 0; row < Column->rowCount(); ++row) {
        if (Frame->HitsModel->RowFrequencyHz(row) == frequency && !RecordingOf(row).isEmpty()) {
            return row;
        }
    }
    return -1;
}

void THitPlayer::PlayButtonClick()
{
    PlayRow(SelectedHitRow());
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
    const int from = SelectedHitRow();
    QStringList files;
    // Row 0 is the newest: from the selected row up to it.
    for (int row = from; row >= 0; --row) {
        const QString file = RecordingOf(row);
        if (!file.isEmpty()) {
            files << file;
        }
    }
    if (files.isEmpty()) {
        SetStatus(QStringLiteral("No recording to play from there."));
        return;
    }
    Player->Play(files);
}

void THitPlayer::StopButtonClick()
{
    Player->Stop();
}

void THitPlayer::ShowPosition()
{
    const bool playing = Player->Playing();
    PositionBar->setEnabled(playing);
    StopButton->setEnabled(playing);
    if (!PositionBar->isSliderDown()) {
        PositionBar->setRange(0, int(Player->LengthMs()));
        PositionBar->setValue(int(Player->PositionMs()));
    }
    PositionLabel->setText(playing ? QStringLiteral("%1 / %2").arg(Clock(Player->PositionMs()),
                                                                   Clock(Player->LengthMs()))
                                   : QString());
}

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

void THitPlayer::SaveRecordings(const QString& folder)
{
    if (Saving()) {
        return;
    }
    ToCopy.clear();
    for (int row = Column->rowCount() - 1; row >= 0; --row) {
        const QString file = RecordingOf(row);
        if (!file.isEmpty()) {
            ToCopy << file;
        }
    }
    SaveFolder = folder;
    Copied = 0;
    CopyTotal = int(ToCopy.size());
    SaveRecordingsButton->setEnabled(false);
    CopyTimer->start();
}

void THitPlayer::CopyNext()
{
    if (ToCopy.isEmpty()) {
        CopyTimer->stop();
        const QString folder = SaveFolder;
        SaveFolder.clear();
        SaveRecordingsButton->setEnabled(true);
        TCsvTable table = ListedHitsCsv(*Column);
        AddRecordingColumn(table, *Column, true);
        const QString csv = QDir(folder).filePath(
            QStringLiteral("activity-hits-%1.csv")
                .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmm"))));
        WriteCsvFile(csv, table);
        SetStatus(QStringLiteral("%1 recordings saved in %2, with the hits in %3.")
                      .arg(QLocale().toString(Copied), QDir::toNativeSeparators(folder),
                           QFileInfo(csv).fileName()));
        return;
    }
    const QString file = ToCopy.takeFirst();
    const QString target = QDir(SaveFolder).filePath(QFileInfo(file).fileName());
    QFile::remove(target);
    if (!QFile::copy(file, target)) {
        const QString folder = SaveFolder;
        ToCopy.clear();
        SaveFolder.clear();
        CopyTimer->stop();
        SaveRecordingsButton->setEnabled(true);
        SetStatus({});
        throw EAudioFileError(
            QStringLiteral("Cannot copy the recording %1 into %2. Check that the "
                           "folder can be written and has room, then save again.")
                .arg(QDir::toNativeSeparators(file), QDir::toNativeSeparators(folder)));
    }
    ++Copied;
    SetStatus(QStringLiteral("Saving recordings: %1 of %2\u2026")
                  .arg(QLocale().toString(Copied), QLocale().toString(CopyTotal)));
}
