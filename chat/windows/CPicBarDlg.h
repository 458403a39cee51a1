#pragma once
// The small bar shown beside a picture under the pointer. Only its save button works; it asks the
// owner to save the picture through `saveRequested`.

#include "chat/windows/CButtonExUI.h"

#include <QWidget>

namespace parlone {

class CPicBarDlg : public QWidget {
    Q_OBJECT
public:
    explicit CPicBarDlg(QWidget* owner);

    CButtonExUI* button(const QString& name) const;
    void SetOwnerEdit(QWidget* edit) { ownerEdit_ = edit; }
    QWidget* ownerEdit() const { return ownerEdit_; }

signals:
    void saveRequested(QWidget* ownerEdit);

private:
    QWidget* ownerEdit_ = nullptr;
};

}  // namespace parlone
