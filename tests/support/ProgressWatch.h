#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <functional>
#include <vector>

namespace toolkit {
class ProgressLine;
}

// Looks at a window's progress line every 100 ms while the event loop runs (a statement's
// wait included), as a user would, and counts the paints it gets. A window that closes at the
// end of its operation takes the line with it; the watch then stops looking.
class ProgressWatch : public QObject {
public:
    struct Sample {
        qint64 atMs;
        bool visible;
        int percent;
        QString text;
    };

    explicit ProgressWatch(toolkit::ProgressLine* line);

    const std::vector<Sample>& samples() const { return samples_; }
    std::vector<Sample> visibleSamples() const;
    int paints() const { return paints_; }
    // Whether the line is on screen now; asked only while it exists.
    bool lineVisibleNow() const;
    // Whether the line went with its window.
    bool lineGone() const { return line_.isNull(); }

    // Runs once, on the first sample for which `condition` holds.
    void when(std::function<bool(const Sample&)> condition, std::function<void()> action);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void sample();

    QPointer<toolkit::ProgressLine> line_;
    QElapsedTimer clock_;
    QTimer timer_;
    std::vector<Sample> samples_;
    int paints_ = 0;
    std::function<bool(const Sample&)> condition_;
    std::function<void()> action_;
};
