/*
 * Helpers that the call dialogs build their controls with. Texts are looked up by section and key,
 * and pictures come back as plain QImage values, null when nothing is found. The control builders
 * give each widget its resource id as object name, a parent that owns it and a fixed rectangle.
 * SkinDialog finishes a dialog by naming it, setting its background and installing an event filter
 * that moves it by its body.
 */
#include "desktop/browsers_dialogs/dialogs/DialogKit.h"

#include "desktop/controls/CBkDialog.h"
#include "desktop/controls/CMyMsgBoxDlg.h"
#include "desktop/controls/CXPBitmapButton.h"
#include "desktop/controls/CXPButton.h"
#include "desktop/controls/DesktopTexts.h"
#include "desktop/foundation/ResourceLoader.h"

#include <QLabel>
#include <QMouseEvent>

namespace call_dialogs {

namespace {

const QColor kTextColour(0x1F, 0x23, 0x28);
constexpr const char* kProgramFolder = "res";

// Presses and drags on the dialog itself (not on its controls) move it.
class BodyDrag : public QObject {
public:
    // The dialog is the filter's parent, so the filter is deleted with it and dialog_ does not
    // outlive its target.
    explicit BodyDrag(QWidget* dialog) : QObject(dialog), dialog_(dialog) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != dialog_) return false;
        if (event->type() == QEvent::MouseButtonPress) {
            auto* press = static_cast<QMouseEvent*>(event);
            // The offset from the frame's corner to the pointer stays fixed during a drag. A press
            // at (500, 300) on a frame at (400, 250) stores (100, 50); moving to (520, 310) then
            // puts the frame at (420, 260).
            from_ = press->globalPosition().toPoint() - dialog_->frameGeometry().topLeft();
        } else if (event->type() == QEvent::MouseMove) {
            auto* move = static_cast<QMouseEvent*>(event);
            if (move->buttons() & Qt::LeftButton) dialog_->move(move->globalPosition().toPoint() - from_);
        }
        // False lets the dialog still handle the press or move itself; the filter only observes.
        return false;
    }

private:
    QWidget* dialog_;
    QPoint from_;
};

}  // namespace

message_box DefaultMessageBox()
{
    return [](const std::string& title, const std::string& text, int with_cancel) {
        return ShowMyMsgBox(title, text, with_cancel);
    };
}

QString Text(const char* section, const char* key)
{
    return QString::fromStdString(GetDesktopString(section, key));
}

std::string BoxText(const char* key) { return GetDesktopString(kBoxSection, key); }

QImage PackageImage(const char* folder, const std::string& name)
{
    const QImage* image = ResourceLoader::GetInstance().GetBitmap(folder, name);
    // A copy is returned, so callers need not deal with the loader's pointer or a null one.
    return image ? *image : QImage();
}

QImage ProgramImage(int id)
{
    const QImage built_in = ProgramBitmap(id);
    return built_in.isNull() ? PackageImage(kProgramFolder, std::to_string(id) + ".bmp") : built_in;
}

QLabel* StaticText(QWidget* parent, const QString& id, const QString& text, const QRect& where, int title_pixels)
{
    auto* label = new QLabel(parent);
    label->setObjectName(id);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setWordWrap(true);
    label->setGeometry(where);
    label->setAttribute(Qt::WA_TranslucentBackground);
    QPalette look = label->palette();
    look.setColor(QPalette::WindowText, kTextColour);
    label->setPalette(look);
    if (title_pixels > 0) {
        QFont bold = label->font();
        bold.setPixelSize(title_pixels);
        bold.setBold(true);
        label->setFont(bold);
    }
    return label;
}

CXPButton* TextButton(QWidget* parent, int id, const QString& caption, const QRect& where)
{
    auto* button = new CXPButton(parent);
    button->setObjectName(QString::number(id));
    button->setText(caption);
    button->setGeometry(where);
    // Without this, Enter in a dialog could trigger whichever button Qt picks as the automatic
    // default.
    button->setAutoDefault(false);
    return button;
}

CXPBitmapButton* ImageButton(QWidget* parent, int id, const QImage& normal, const QImage& hover, const QImage& pressed,
                             const QString& caption, const QRect& where)
{
    auto* button = new CXPBitmapButton(parent);
    button->setObjectName(QString::number(id));
    button->SetBitmaps(normal, hover, pressed);
    // Only the normal image decides about the caption; a missing hover or pressed image does not
    // bring it up. The tool tip carries the caption in either case.
    if (normal.isNull()) button->setText(caption);
    button->setToolTip(caption);
    button->setGeometry(where);
    button->setAutoDefault(false);
    return button;
}

void SkinDialog(QWidget* dialog, int template_id)
{
    dialog->setObjectName(QString::number(template_id));
    // A dialog that is not a CBackgroundUtil keeps its own background but can still be dragged.
    if (auto* skinned = dynamic_cast<CBackgroundUtil*>(dialog)) skinned->SetBitmap(ProgramBitmap(kBackground));
    dialog->installEventFilter(new BodyDrag(dialog));
}

}  // namespace call_dialogs
