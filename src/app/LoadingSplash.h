#pragma once

#include <QElapsedTimer>
#include <QFrame>
#include <QString>
#include <cstddef>

class QLabel;
class QProgressBar;

// A small window that says a diary log is loading, with a bar that follows
// the load. The load runs on the user-interface thread, which handles no
// event meanwhile: the window is painted at once whenever the bar moves (at
// most about twenty times a second), and nothing the user does, and no
// request from outside, reaches the program before the load is over. The
// busy cursor shows over the program's windows while it is up.
class LoadingSplash : public QFrame {
    Q_OBJECT
public:
    // Shown and painted at once as a window of its own, in the middle of
    // `over` when that window is visible, else of the screen.
    LoadingSplash(const QString& message, QWidget* over);
    ~LoadingSplash() override;
    LoadingSplash(const LoadingSplash&) = delete;
    LoadingSplash& operator=(const LoadingSplash&) = delete;

    // Moves the bar to done of total and paints the window, unless it was
    // painted less than a twentieth of a second ago and the load is not
    // complete. True when it painted.
    bool SetProgress(std::size_t done, std::size_t total);

    QLabel* Message = nullptr;
    QProgressBar* Bar = nullptr;

private:
    QElapsedTimer SincePaint;
};
