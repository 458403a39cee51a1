#pragma once
// The controls of the main window's four bars as one table: id (the object name), kind, images, tool
// tip, accelerator and template place. One builder makes every bar's widgets from it, so each bar
// is its rows and nothing else.

#include <QRect>
#include <QString>

#include <vector>

class QWidget;

enum class BarId { Tool = 230, Address = 234, Tab = 217, Status = 232 };

enum class ControlKind {
    ImageButton,  // four images of the language package: "<word>1.bmp".."<word>4.bmp" in "CMainFrame"
    ResButton,    // four program images by id (folder "res")
    KitButton,    // icon button of the tab and address bars
    TextButton,   // a plain caption button
    FlashButton,  // the chat indicator
    NumberEdit,
    AddressEdit,
    Clock,
    Picture,
    Label,
    Line,         // an etched separator
};

struct BarControl {
    int id;
    BarId bar;
    ControlKind kind;
    const char* image;  // the image word, or the ids "40/41/42/0" of a ResButton; nullptr none
    const char* tip;    // key of section "CToolTipCtrl"; nullptr none
    const char* accel;  // the window's accelerator; nullptr none
    QRect dlu;          // the template's place in dialog units
    bool hidden;        // hidden in the template
};

// Every control of the four bars in template order.
const std::vector<BarControl>& BarControls();
const BarControl* FindBarControl(int id);

// A template place in pixels. The bars' templates use the 9-point "宋体" dialog font, whose dialog unit
// is 1.5 pixels both ways: so the status line's 682 units fill a 1024-pixel screen, as the places that
// follow the screen's width expect.
QRect BarPixels(const QRect& dlu);
int BarPixels(int dlu);

// The caption a button draws when its images are missing: section "CMainFrameButtons", key the id.
QString ButtonCaption(int id);
