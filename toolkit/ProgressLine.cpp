#include "toolkit/ProgressLine.h"

#include <QPaintEvent>
#include <QPainter>

namespace toolkit {
namespace {

constexpr int kBarHeight = 3;
const QColor kBarColour(0, 84, 166);
const QColor kTrackColour(160, 172, 196);

}  // namespace

ProgressLine::ProgressLine(QWidget* parent) : QWidget(parent) {
    setAutoFillBackground(true);  // the window's colour, over the status line
    hide();
}

QString ProgressLine::elapsedText(qint64 elapsedMs) {
    const qint64 seconds = elapsedMs / 1000;
    return QStringLiteral("%1:%2:%3")
        .arg(seconds / 3600)
        .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

void ProgressLine::showProgress(int percent, qint64 elapsedMs) {
    percent_ = percent;
    const QString elapsed = QStringLiteral("已用时间 ") + elapsedText(elapsedMs);
    text_ = percent >= 0 ? QStringLiteral("已完成 %1%   ").arg(percent) + elapsed : elapsed;
    show();
    update();
}

void ProgressLine::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(0, 0, width(), kBarHeight, kTrackColour);
    if (percent_ >= 0) {
        painter.fillRect(0, 0, width() * std::min(percent_, 100) / 100, kBarHeight, kBarColour);
    }
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(QRect(0, kBarHeight, width(), height() - kBarHeight),
                     Qt::AlignLeft | Qt::AlignVCenter, text_);
}

}  // namespace toolkit
