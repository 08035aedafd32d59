#pragma once

// Saving the ten banks as one CSV file, started from a bank page: the file is chosen first, then
// every bank that the link has not read in full is read through it, one bank per job on the
// link's queue, with a progress dialog and its Stop, and the file is written from what the
// scanner sent (the link's records), never from the pages' editors. The export only reads: it
// sends the bank reading's commands and the priority channel's, and marks no page as read.

#include "station/BankCsv.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <vector>

class QDialog;
class QFileDialog;
class QLabel;
class QProgressBar;
class QPushButton;
class QWidget;
class TBC780XLT;

class TBanksCsvExport : public QObject {
    Q_OBJECT

public:
    // Asks for the file in a window-modal dialog that blocks no exchange, then saves. An export
    // belongs to the page's window and there is one at a time: while one runs, its dialog comes
    // to the front instead.
    static TBanksCsvExport* Start(TBC780XLT* link, QWidget* page);

    // Reads what is missing and writes the file at this path; the progress dialog shows.
    void Save(const QString& path);
    // Ends the export before the next bank; nothing is written.
    void Stop();

    // The file dialog while it is open; the progress dialog while the banks are read.
    QPointer<QFileDialog> FileDialog;
    QPointer<QDialog> ProgressDialog;
    QLabel* ProgressLabel = nullptr;
    QProgressBar* ProgressBar = nullptr;
    QLabel* NoteLabel = nullptr;
    QPushButton* StopButton = nullptr;

signals:
    // Saved, stopped or failed; the export deletes itself afterwards.
    void Ended();

private:
    TBanksCsvExport(TBC780XLT* link, QWidget* window);
    void AskForFile();
    void ShowProgress();
    void BringForward();
    void QueueNextBank();
    void ReadNextBank();
    void Write();
    // Shows the failure; nothing is written.
    void Fail(const QString& text);
    void End();

    TBC780XLT* Link = nullptr;
    QWidget* Window = nullptr;
    QString Path;
    int Next = 0;
    bool Reading = false;
    bool Stopping = false;
    bool Ending = false;
    std::vector<TBankExport> Banks;
};
