#pragma once
// Hands a download's notifications from the downloading thread to this object's thread, as queued
// signals: the downloading thread never waits for the receiver.

#include "desktop/foundation/download_listener.h"

#include <QObject>

namespace tambra {

class DownloadNotifier : public QObject, public download_listener {
    Q_OBJECT
public:
    explicit DownloadNotifier(QObject* parent = nullptr) : QObject(parent) {}
    void notify(uint32_t message, uint32_t wparam, int64_t lparam) override;

signals:
    void notified(quint32 message, quint32 wparam, qint64 lparam);
};

}  // namespace tambra
