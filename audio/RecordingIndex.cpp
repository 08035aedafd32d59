/*
 * Keeps one entry per hit, replaced by a later store; a removed recording stays findable, marked
 * Removed.
 */
#include "audio/RecordingIndex.h"

void TRecordingIndex::StoreRecording(qint64 hitId, const TRecordingFacts& facts)
{
    Facts.insert(hitId, facts);
    emit Changed(hitId);
}

void TRecordingIndex::RecordingRemoved(qint64 hitId)
{
    const auto found = Facts.find(hitId);
    if (found == Facts.end()) {
        return;
    }
    found->Removed = true;
    emit Changed(hitId);
}

const TRecordingFacts* TRecordingIndex::Find(qint64 hitId) const
{
    const auto found = Facts.constFind(hitId);
    // Points into the hash, so a later store may invalidate it.
    return found == Facts.constEnd() ? nullptr : &*found;
}
