#include "LoadingSplash.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>
#include <QVBoxLayout>

#include "ProgramIcon.h"
#include "WindowSizes.h"

namespace {

constexpr qint64 kPaintIntervalMs = 50;
constexpr int kWidth = 380;

}  // namespace

LoadingSplash::LoadingSplash(const QString& message, QWidget* over)
    : QFrame(over, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("LoadingSplash"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    setWindowTitle(QStringLiteral("Tarnwick"));
    setWindowIcon(ProgramIcon());
    setFrameStyle(QFrame::Box | QFrame::Plain);
    setFixedWidth(kWidth);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 14, 16, 14);
    Message = new QLabel(message, this);
    Message->setObjectName(QStringLiteral("Message"));
    Message->setWordWrap(true);
    layout->addWidget(Message);
    Bar = new QProgressBar(this);
    Bar->setObjectName(QStringLiteral("Bar"));
    Bar->setRange(0, 100);
    Bar->setValue(0);
    layout->addWidget(Bar);
    // As high as the message needs at this width, whatever the font.
    KeepLeastSize(*this);
    adjustSize();

    const QRect area = over && over->isVisible() ? over->frameGeometry()
                       : QGuiApplication::primaryScreen()    ? QGuiApplication::primaryScreen()->availableGeometry()
                                                             : QRect(QPoint(0, 0), size());
    move(area.center() - rect().center());
    QApplication::setOverrideCursor(Qt::WaitCursor);
    show();
    // Qt paints a window once the window system has said it is on the
    // screen, which it says through the event loop that the load holds up
    // (only the program's very first window hears it while it is shown).
    // The window is mapped now: it is taken as shown, and painted.
    setAttribute(Qt::WA_Mapped);
    repaint();
    SincePaint.start();
}

LoadingSplash::~LoadingSplash()
{
    hide();
    QApplication::restoreOverrideCursor();
}

bool LoadingSplash::SetProgress(std::size_t done, std::size_t total)
{
    const bool complete = total == 0 || done >= total;
    if (!complete && SincePaint.elapsed() < kPaintIntervalMs)
        return false;
    const int percent = complete ? 100 : static_cast<int>(static_cast<double>(done) * 100.0 / static_cast<double>(total));
    // Painted here, not by an event loop: none runs during the load.
    Bar->setValue(percent);
    repaint();
    SincePaint.restart();
    return true;
}
