#pragma once
// An image button that can alternate between its normal image and one keyed image on a timer (the
// main window's notification button blinks with it).

#include <QBasicTimer>
#include <QImage>
#include "desktop/controls/SkinButton.h"

#include <map>

class CFlashButton : public SkinButton {
    Q_OBJECT
public:
    static constexpr QRgb kBackground = 0xF1F1F1;
    static constexpr int kNotFlashing = -1;

    explicit CFlashButton(QWidget* parent = nullptr);

    void SetNormalBitmap(const QImage& image) { normal_ = image; }
    void SetFlashBitmap(int key, const QImage& image) { flash_[key] = image; }
    // Ignored for -1 or a key without an image; else the key flashes, the timer restarted with the
    // period (the ticks go on counting).
    void StartFlash(int period_ms, int key);
    void StopFlash();

    int FlashingKey() const { return key_; }
    int Ticks() const { return ticks_; }
    const QImage& CurrentImage() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    std::map<int, QImage> flash_;
    QImage normal_;
    int key_ = kNotFlashing;
    int ticks_ = 0;
    QBasicTimer timer_;
};
