#pragma once
// The face picker: a pop-up holding the face grid; a click picks a face and closes it, and it closes
// when it loses activation. `closed` reaches the owner every time it closes.

#include "chat/windows/CFaceCtrl.h"

#include <QWidget>

namespace parlone {

class CFaceSelDlg : public QWidget {
    Q_OBJECT
public:
    explicit CFaceSelDlg(const FaceList* faces, QWidget* owner);

    CFaceCtrl* grid() const { return grid_; }
    // The picked face: id, index and file; id 0, index 0 and an empty file when none was picked.
    int pickedId() const { return pickedId_; }
    int pickedIndex() const { return pickedIndex_; }
    const QString& pickedFile() const { return pickedFile_; }

signals:
    void closed();

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    CFaceCtrl* grid_;
    int pickedId_ = 0;
    int pickedIndex_ = 0;
    QString pickedFile_;
};

}  // namespace parlone
