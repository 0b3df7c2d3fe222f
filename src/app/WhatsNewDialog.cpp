#include "WhatsNewDialog.h"

#include <QCloseEvent>
#include <QDesktopServices>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QStyle>
#include <QStyleOptionButton>
#include <QUrl>

#include "Nxutils_gxu.h"
#include "QtText.h"
#include "WebDownload.h"

namespace {

const char* const kProgramPageCaption = " Visit program web page to download update. ";
const char* const kToolPageCaption = " Visit GxUpdater web page for advanced update checking. ";
const char* const kDoneCaption = " Done. ";
const char* const kWhatsNewLabel = "WHAT'S NEW:";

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
    setFlat(true);
    setAutoDefault(false);
    setFocusPolicy(Qt::StrongFocus);
}

void TWrappingButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    option.text.clear();
    style()->drawControl(QStyle::CE_PushButton, &option, &painter, this);
    const QRect area = style()->subElementRect(QStyle::SE_PushButtonContents, &option, this);
    painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText));
    painter.drawText(area, Qt::AlignCenter | Qt::TextWordWrap, text());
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
    EditMessage = NewTextField("EditMessage", ToDisplayText(texts.WhatsNewMessage), false, this);
    EditWhatsNew = NewTextField("EditWhatsNew", ToDisplayText(texts.WhatsNewText), true, this);
    EditWhatsNewLabel = new QLineEdit(QString::fromLatin1(kWhatsNewLabel), this);
    EditWhatsNewLabel->setObjectName(QStringLiteral("EditWhatsNewLabel"));
    EditWhatsNewLabel->setReadOnly(true);
    EditWhatsNewLabel->setFrame(false);
    EditWhatsNewLabel->setFocusPolicy(Qt::StrongFocus);

    const DialogUnits units(font());
    ButtonProgramPage->setGeometry(units.Rect(7, 198, 155, 24));
    ButtonToolPage->setGeometry(units.Rect(165, 198, 155, 24));
    ButtonDone->setGeometry(units.Rect(333, 198, 50, 24));
    EditMessage->setGeometry(units.Rect(7, 7, 376, 21));
    EditWhatsNew->setGeometry(units.Rect(7, 42, 376, 151));
    EditWhatsNewLabel->setGeometry(units.Rect(7, 32, 60, 10));
    setFixedSize(units.X(390), units.Y(229));

    // A button is offered only with an address it may open; the others keep
    // their places.
    ButtonProgramPage->setVisible(!programButtonAddress_.empty());
    ButtonToolPage->setVisible(!toolButtonAddress_.empty());

    connect(ButtonDone, &QPushButton::clicked, this, [this] { done(kDoneCode); });
    connect(ButtonProgramPage, &QPushButton::clicked, this, [this] { OpenPage(programButtonAddress_); });
    connect(ButtonToolPage, &QPushButton::clicked, this, [this] { OpenPage(toolButtonAddress_); });
}

void TWhatsNewDialog::OpenPage(const std::string& address)
{
    if (!IsWebAddress(address))
        return;
    const QUrl url(ToQString(address), QUrl::StrictMode);
    const QString scheme = url.scheme();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return;
    QDesktopServices::openUrl(url);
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
