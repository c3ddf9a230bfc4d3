#pragma once

#include <QString>
#include <functional>

class QWidget;

namespace platform {
class StopSignals;
}

namespace toolkit {

// The application object: its title, the guard every event handler runs in, and the close
// request that ends the program.
class Application {
public:
    static constexpr int kExitCode = 0;

    // The taskbar text, and the caption of every box but the warning.
    static void setTitle(const QString& title);
    static const QString& title();

    // Runs an event handler. A failure it lets out ends the handler and is shown in the default
    // error box (a stop the user asked for, in the information box); nothing ever reaches the Qt
    // event loop.
    static void guard(const std::function<void()>& handler) noexcept;

    // Runs one protected step: a failure anywhere in it ends the step without a word on the
    // screen; the log's "ignored" category records it under the step's name.
    static void ignoreFailures(const std::function<void()>& step,
                               const char* stepName = "a protected step") noexcept;

    // Ends the program when a stop signal comes (the session ends, say): the work a form waits
    // for is stopped as a cancel stops it, every event loop ends without another box, and the
    // main loop returns 128 + the signal's number.
    static void endOnStopSignals(const platform::StopSignals& stopSignals);
    // Whether the program is ending so.
    static bool ending();

    // Closes a form: no close query, cannot be refused. Runs the form's close handler, releases
    // the form, asks the event loop to end and returns to the caller; the form stays on the
    // screen until the release is taken from the event queue.
    static void closeRequest(QWidget* form);
};

}  // namespace toolkit
