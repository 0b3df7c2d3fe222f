#include "WhatsNewDialog.h"

#include <QCloseEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTextDocument>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <memory>

#include "DesktopServices.h"
#include "Nxutils_gxu.h"
#include "QtText.h"
#include "UserPrompts.h"
#include "WebDownload.h"
#include "WindowSizes.h"

namespace {

const char* const kProgramPageCaption = " Visit program web page to download update. ";
const char* const kToolPageCaption = " Visit GxUpdater web page for advanced update checking. ";
const char* const kDoneCaption = " Done. ";
const char* const kWhatsNewLabel = "WHAT'S NEW:";
// The message shows this many lines at most; a longer one scrolls.
constexpr int kMessageMostLines = 8;
// The room a line edit keeps around its text.
constexpr int kLineEditRoom = 6;

// The layout is given in dialog units: a quarter of the font's average
// character width across, an eighth of its height down.
class DialogUnits {
public:
    explicit DialogUnits(const QFont& font)
    {
        const QFontMetrics metrics(font);
        const QString alphabet = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
        baseX_ = (metrics.horizontalAdvance(alphabet) / 26 + 1) / 2;
        baseY_ = metrics.height();
    }
    QRect Rect(int x, int y, int width, int height) const
    {
        return QRect(X(x), Y(y), X(width), Y(height));
    }
    int X(int units) const { return units * baseX_ / 4; }
    int Y(int units) const { return units * baseY_ / 8; }

private:
    int baseX_ = 6;
    int baseY_ = 13;
};

QPlainTextEdit* NewTextField(const char* name, const QString& text, bool scrolls, QWidget* parent)
{
    auto* field = new QPlainTextEdit(parent);
    field->setObjectName(QString::fromLatin1(name));
    field->setReadOnly(true);
    field->setFrameShape(QFrame::NoFrame);
    field->setFocusPolicy(Qt::StrongFocus);
    field->setTabChangesFocus(true);
    field->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    field->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    field->setVerticalScrollBarPolicy(scrolls ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    field->setPlainText(text);
    return field;
}

}  // namespace

QString ToDisplayText(const std::string& text)
{
    std::string plain;
    plain.reserve(text.size());
    for (const char c : text)
        if (c != '\r')
            plain += c;
    return ToQString(plain);
}

TWrappingButton::TWrappingButton(const QString& text, QWidget* parent) : QPushButton(text, parent)
{
    setAutoDefault(false);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Minimum);
}

void TWrappingButton::SetTextWidth(int width)
{
    width_ = width;
    updateGeometry();
}

QRect TWrappingButton::TextArea(const QRect& rect) const
{
    QStyleOptionButton option;
    initStyleOption(&option);
    option.rect = rect;
    // The style's own room for a caption, less the margin it keeps around one.
    const int margin = style()->pixelMetric(QStyle::PM_ButtonMargin, &option, this) / 2;
    return style()->subElementRect(QStyle::SE_PushButtonContents, &option, this).adjusted(margin, 0, -margin, 0);
}

QSize TWrappingButton::sizeHint() const
{
    const QSize oneLine = QPushButton::sizeHint();
    const int width = std::max(width_, 1);
    // The room around the caption, found from a button of one line.
    const int around = oneLine.height() - TextArea(QRect(QPoint(0, 0), oneLine)).height();
    const QRect lines = fontMetrics().boundingRect(QRect(0, 0, TextArea(QRect(0, 0, width, oneLine.height())).width(), 1 << 20),
                                                   Qt::AlignCenter | Qt::TextWordWrap, text());
    return QSize(width, std::max(oneLine.height(), lines.height() + around));
}

QSize TWrappingButton::minimumSizeHint() const
{
    return sizeHint();
}

void TWrappingButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    option.text.clear();
    // The button as the style draws one (its frame, its hover and pressed
    // looks, the focus frame), then the caption over as many lines as it takes.
    style()->drawControl(QStyle::CE_PushButton, &option, &painter, this);
    painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText));
    painter.drawText(TextArea(rect()), Qt::AlignCenter | Qt::TextWordWrap, text());
}

TMessageField::TMessageField(const QString& text, int mostLines, QWidget* parent)
    : QTextEdit(parent), mostLines_(mostLines)
{
    setReadOnly(true);
    setAcceptRichText(false);
    setPlainText(text);
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::StrongFocus);
    setTabChangesFocus(true);
    setLineWrapMode(QTextEdit::WidgetWidth);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

int TMessageField::heightForWidth(int width) const
{
    const int frame = 2 * frameWidth();
    const std::unique_ptr<QTextDocument> laidOut(document()->clone());
    laidOut->setDefaultFont(font());
    laidOut->setTextWidth(std::max(1, width - frame));
    const int lines = static_cast<int>(std::ceil(laidOut->size().height()));
    const int most = mostLines_ * fontMetrics().lineSpacing() + 2 * static_cast<int>(document()->documentMargin());
    return std::min(lines, most) + frame;
}

QSize TMessageField::sizeHint() const
{
    const int width = QTextEdit::sizeHint().width();
    return QSize(width, heightForWidth(width));
}

QSize TMessageField::minimumSizeHint() const
{
    // A single line at the least; heightForWidth gives what the text needs.
    return QSize(QTextEdit::minimumSizeHint().width(),
                 fontMetrics().lineSpacing() + 2 * static_cast<int>(document()->documentMargin()) + 2 * frameWidth());
}

TWhatsNewDialog::TWhatsNewDialog(const WhatsNewTextsT& texts, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      programButtonAddress_(WhatsNewProgramButtonAddress(texts)),
      toolButtonAddress_(WhatsNewToolButtonAddress(texts))
{
    setObjectName(QStringLiteral("WhatsNewDialog"));
    setWindowTitle(ToQString(texts.WhatsNewTitle));
    setModal(true);
    setSizeGripEnabled(false);

    // Created in tab order.
    ButtonProgramPage = new TWrappingButton(QString::fromLatin1(kProgramPageCaption), this);
    ButtonProgramPage->setObjectName(QStringLiteral("ButtonProgramPage"));
    ButtonToolPage = new TWrappingButton(QString::fromLatin1(kToolPageCaption), this);
    ButtonToolPage->setObjectName(QStringLiteral("ButtonToolPage"));
    ButtonDone = new TWrappingButton(QString::fromLatin1(kDoneCaption), this);
    ButtonDone->setObjectName(QStringLiteral("ButtonDone"));
    EditMessage = new TMessageField(ToDisplayText(texts.WhatsNewMessage), kMessageMostLines, this);
    EditMessage->setObjectName(QStringLiteral("EditMessage"));
    EditWhatsNew = NewTextField("EditWhatsNew", ToDisplayText(texts.WhatsNewText), true, this);
    EditWhatsNewLabel = new QLineEdit(QString::fromLatin1(kWhatsNewLabel), this);
    EditWhatsNewLabel->setObjectName(QStringLiteral("EditWhatsNewLabel"));
    EditWhatsNewLabel->setReadOnly(true);
    EditWhatsNewLabel->setFrame(false);
    EditWhatsNewLabel->setFocusPolicy(Qt::StrongFocus);

    // Laid out as drawn in dialog units, which follow the font: the message,
    // the label and the what's-new text one below the other, the buttons in
    // a row beneath. Where a text needs more room than drawn, the dialog
    // grows: the message as high as its lines (it scrolls beyond a few), the
    // buttons as high as their wrapped captions.
    const DialogUnits units(font());
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(units.X(7), units.Y(7), units.X(7), units.Y(7));
    layout->setSpacing(0);
    layout->addWidget(EditMessage);
    layout->addSpacing(units.Y(4));
    EditWhatsNewLabel->setFixedWidth(std::max(
        units.X(60), EditWhatsNewLabel->fontMetrics().horizontalAdvance(EditWhatsNewLabel->text()) + kLineEditRoom));
    layout->addWidget(EditWhatsNewLabel, 0, Qt::AlignLeft);
    EditWhatsNew->setMinimumHeight(std::max(EditWhatsNew->minimumSizeHint().height(), units.Y(40)));
    layout->addWidget(EditWhatsNew, 1);
    layout->addSpacing(units.Y(5));
    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(units.X(3));
    pageButtonWidth_ = units.X(155);
    leastButtonWidth_ = units.X(50);
    ButtonProgramPage->SetTextWidth(pageButtonWidth_);
    ButtonToolPage->SetTextWidth(pageButtonWidth_);
    ButtonDone->SetTextWidth(leastButtonWidth_);
    // A button is offered only with an address it may open; the others keep
    // their places.
    for (TWrappingButton* button : {ButtonProgramPage, ButtonToolPage}) {
        QSizePolicy policy = button->sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        button->setSizePolicy(policy);
    }
    buttons->addWidget(ButtonProgramPage, 0, Qt::AlignTop);
    buttons->addWidget(ButtonToolPage, 0, Qt::AlignTop);
    buttons->addStretch(1);
    buttons->addWidget(ButtonDone, 0, Qt::AlignTop);
    layout->addLayout(buttons);
    ButtonProgramPage->setVisible(!programButtonAddress_.empty());
    ButtonToolPage->setVisible(!toolButtonAddress_.empty());

    // The user does not resize it.
    drawn_ = QSize(units.X(390), units.Y(229));
    FitToScreen();

    connect(ButtonDone, &QPushButton::clicked, this, [this] { done(kDoneCode); });
    connect(ButtonProgramPage, &QPushButton::clicked, this, [this] { OpenPage(programButtonAddress_); });
    connect(ButtonToolPage, &QPushButton::clicked, this, [this] { OpenPage(toolButtonAddress_); });
}

void TWhatsNewDialog::FitToScreen()
{
    const QSize room = RoomOnScreen(*this);
    if (room == room_)
        return;
    room_ = room;
    QLayout* box = layout();
    const auto needs = [box] {
        box->invalidate();
        box->activate();
        return box->totalMinimumSize();
    };
    // On a narrow screen the two page buttons share what is left, over more
    // lines; on a low one the what's-new text (and a long message) scroll in
    // less height.
    for (TWrappingButton* button : {ButtonProgramPage, ButtonToolPage})
        button->SetTextWidth(pageButtonWidth_);
    const int tooWide = needs().width() - room.width();
    if (room.isValid() && tooWide > 0)
        for (TWrappingButton* button : {ButtonProgramPage, ButtonToolPage})
            button->SetTextWidth(std::max(leastButtonWidth_, pageButtonWidth_ - (tooWide + 1) / 2));
    QSize size = needs().expandedTo(drawn_);
    if (room.isValid())
        size.setWidth(std::min(size.width(), room.width()));
    size.setHeight(std::max(size.height(), box->totalMinimumHeightForWidth(size.width())));
    if (room.isValid())
        size.setHeight(std::min(size.height(), room.height()));
    setFixedSize(size);
}

void TWhatsNewDialog::showEvent(QShowEvent* event)
{
    FitToScreen();
    QDialog::showEvent(event);
}

void TWhatsNewDialog::moveEvent(QMoveEvent* event)
{
    FitToScreen();
    QDialog::moveEvent(event);
}

void TWhatsNewDialog::OpenPage(const std::string& address)
{
    // A button without an address is not offered.
    if (address.empty())
        return;
    // Only a web page from the version file is handed to the browser.
    const QUrl url(ToQString(address), QUrl::StrictMode);
    const QString scheme = url.scheme();
    if (!IsWebAddress(address) || !url.isValid() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        Prompts().ShowMessage("The web page " + address + " could not be opened: it is not a web address.");
        return;
    }
    if (OpenOnDesktop(url))
        emit PageOpened(url.toString());
}

void TWhatsNewDialog::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Escape:
        event->accept();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier) {
            event->accept();
            if (auto* button = qobject_cast<QPushButton*>(focusWidget()); button && button->isVisible())
                button->click();
            else
                done(kEnterCode);
            return;
        }
        break;
    default:
        break;
    }
    QDialog::keyPressEvent(event);
}

void TWhatsNewDialog::closeEvent(QCloseEvent* event)
{
    // The user closes it with its own buttons only; the program's exit still
    // closes it.
    if (event->spontaneous())
        event->ignore();
    else
        QDialog::closeEvent(event);
}
