// TRigLinkSource: a tick of "SG", "SQ" and "LCD" for the rig server, through the link's queue.

#include "station/RigLinkSource.h"

#include "scanner/BC780XLTUnit.h"
#include "scanner/ComPort.h"

#include <QPointer>

TRigLinkSource::TRigLinkSource(QObject* parent) : TRigSource(parent)
{
    Timer.setSingleShot(true);
    Timer.setTimerType(Qt::PreciseTimer);
    connect(&Timer, &QTimer::timeout, this, &TRigLinkSource::QueueTick);
}

void TRigLinkSource::SetLink(TBC780XLT* link)
{
    Scanner = link;
    Reading = TRigReading();
    // A tick queued on the old link went with it.
    Pending = false;
    if (Scanner && !Readers.isEmpty()) {
        Timer.start(0);
    }
}

void TRigLinkSource::AddReader(QObject* reader)
{
    const bool first = Readers.isEmpty();
    Readers.insert(reader);
    if (first) {
        Timer.start(0);
    }
}

void TRigLinkSource::RemoveReader(QObject* reader)
{
    Readers.remove(reader);
    if (Readers.isEmpty()) {
        Timer.stop();
    }
}

void TRigLinkSource::RequestTick()
{
    // Posted: a tick waits for the scanner, and the caller is in the middle of its own work.
    if (!Pending) {
        Timer.start(0);
    }
}

void TRigLinkSource::QueueTick()
{
    if (!Scanner || Readers.isEmpty() || Pending) {
        return;
    }
    Pending = true;
    Scanner->RunWhenIdle([source = QPointer<TRigLinkSource>(this), link = Scanner] {
        if (source && source->Scanner == link) {
            source->RunTick();
        }
    });
}

void TRigLinkSource::RunTick()
{
    TRigReading reading;
    try {
        const TSignalReading signal = Scanner->ReadSignal();
        reading.Level = signal.Level;
        reading.Frequency = signal.Frequency;
        reading.Squelched = Scanner->IsSquelched();
        Scanner->ReadLcd(reading.Lcd);
        // Nothing at all in any of the three replies: the scanner did not answer.
        const bool heard = signal.Frequency || !reading.Lcd.FRQ.isEmpty() ||
                           !reading.Lcd.LineText[0].isEmpty() || !reading.Lcd.LineText[1].isEmpty();
        reading.State = heard ? TRigReading::TState::Answered : TRigReading::TState::Silent;
    } catch (const EComPortError&) {
        // The port layer has told the user once.
        reading.State = TRigReading::TState::PortGone;
    }
    Pending = false;
    ++TickCount;
    reading.Time = TRigClock::now();
    Reading = reading;
    if (!Readers.isEmpty()) {
        Timer.start(RigPollInterval);
    }
    emit ReadingArrived();
}
