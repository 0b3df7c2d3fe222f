#pragma once

#include <QDialog>
#include <QPushButton>

#include "UpdatePrompts.h"

#include <QTextEdit>

class QLineEdit;
class QPlainTextEdit;

// A push button whose text wraps over several lines, centred, at the width
// it is given; it is as high as its lines need. text() stays the exact
// caption.
class TWrappingButton : public QPushButton {
public:
    TWrappingButton(const QString& text, QWidget* parent);

    // The width it is laid out at; its height follows from it.
    void SetTextWidth(int width);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // Where the caption goes in a button of this size.
    QRect TextArea(const QRect& rect) const;

    int width_ = 0;
};

// A read-only text that is as high as its lines at the width it has, up to
// a number of lines; beyond that it scrolls.
class TMessageField : public QTextEdit {
public:
    TMessageField(const QString& text, int mostLines, QWidget* parent);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

private:
    int mostLines_;
};

// The update check's what's-new dialog: the outcome of the check, the
// what's-new text, and buttons that open the program's (or a download) page
// and the update tool's page in the desktop's browser. It has no close box
// and ignores Escape: " Done. " (code 8), or Enter while no button has the
// focus (code 1), ends it. The page buttons leave it open.
class TWhatsNewDialog : public QDialog {
    Q_OBJECT
public:
    // End codes.
    static constexpr int kEnterCode = 1;
    static constexpr int kDoneCode = 8;

    explicit TWhatsNewDialog(const WhatsNewTextsT& texts, QWidget* parent = nullptr);

    // The controls, in tab order.
    TWrappingButton* ButtonProgramPage = nullptr;  // " Visit program web page to download update. "
    TWrappingButton* ButtonToolPage = nullptr;     // " Visit GxUpdater web page for advanced update checking. "
    TWrappingButton* ButtonDone = nullptr;         // " Done. "
    TMessageField* EditMessage = nullptr;
    QPlainTextEdit* EditWhatsNew = nullptr;
    QLineEdit* EditWhatsNewLabel = nullptr;        // "WHAT'S NEW:"

signals:
    // An address was handed to the desktop's browser.
    void PageOpened(const QString& address);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    // The room on the screen is known for sure once the window manager has
    // framed the dialog.
    void showEvent(QShowEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

private:
    void OpenPage(const std::string& address);
    // The size as drawn, or what the texts need where that is more, but no
    // more than the room on the screen.
    void FitToScreen();

    std::string programButtonAddress_;
    std::string toolButtonAddress_;
    QSize drawn_;
    int pageButtonWidth_ = 0;
    int leastButtonWidth_ = 0;
    // The room the size was found for.
    QSize room_;
};

// Text for a multi-line field: 8-bit text read as UTF-8 (else Latin-1); each
// CR LF becomes one line break and other CRs are dropped (so CR CR LF is one
// line break, as a Windows edit field shows it).
QString ToDisplayText(const std::string& text);
