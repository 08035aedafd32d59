#pragma once

// How many of this process's file descriptors lead to a device: a port left open shows here,
// whatever lock or exclusive mode the system would let a second opening pass.

#include <QDir>
#include <QFileInfo>
#include <QString>

inline int OpenDescriptors(const QString& device)
{
    const QString target = QFileInfo(device).canonicalFilePath();
    int count = 0;
    const QFileInfoList links =
        QDir(QStringLiteral("/proc/self/fd")).entryInfoList(QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& link : links) {
        if (!target.isEmpty() && link.symLinkTarget() == target) {
            ++count;
        }
    }
    return count;
}
