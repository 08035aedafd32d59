#pragma once

// TRecordingIndex: the recording facts of the hits in memory, by the hit's row id, for a
// history that keeps its hits in memory too.

#include "audio/HitFeed.h"

#include <QHash>
#include <QObject>

class TRecordingIndex : public QObject, public TRecordingStore {
    Q_OBJECT

public:
    explicit TRecordingIndex(QObject* parent = nullptr) : QObject(parent) {}

    void StoreRecording(qint64 hitId, const TRecordingFacts& facts) override;
    void RecordingRemoved(qint64 hitId) override;

    // Nothing for a hit without a recording.
    const TRecordingFacts* Find(qint64 hitId) const;
    bool Empty() const { return Facts.isEmpty(); }

signals:
    void Changed(qint64 hitId);

private:
    QHash<qint64, TRecordingFacts> Facts;
};
