// Every window the program builds, at the size it opens at and at its
// smallest, with the desktop's font and with one half larger: every caption
// shows its whole text, every field is at least as high as it needs, every
// part lies inside its parent and no two parts lie over each other. The
// window fits the screen's free area, and every button can be reached: the
// window's own row of buttons is always in view, a button among contents
// that scroll can be scrolled to. CTest runs this on the offscreen
// platform's own screen and again on the screens of small laptops, at their
// own scale and at the scale QT_FONT_DPI=144 gives them.
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QSizeGrip>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionGroupBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTextDocument>
#include <QTextEdit>
#include <QToolBar>
#include <QToolButton>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "DataFormFixture.h"
#include "Hnodes_devexpress_bridge.h"
#include "ItemDefinitionFormUnit.h"
#include "LoadingSplash.h"
#include "LogEntries.h"
#include "QtText.h"
#include "WhatsNewDialog.h"
#include "WindowSizes.h"

namespace {

namespace fs = std::filesystem;

// The fixtures folder comes from a macro the build sets; Windows copies its item definition file
// from here.
const std::string kFixtures = std::string(TARNWICK_FIXTURES_DIR) + "/app/";

// A caption as it is drawn: "&&" shows one ampersand, "&x" underlines x.
QString WithoutMnemonic(const QString& text)
{
    QString shown;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // "&&" keeps the second ampersand and "&x" keeps x; an ampersand at the very end is kept.
        // For example "&File && Edit" gives "File & Edit".
        if (text[i] == QLatin1Char('&') && i + 1 < text.size())
            ++i;
        shown += text[i];
    }
    return shown;
}

// The room a text takes on one line per line break, as a widget lays it out.
QSize OneLineSize(const QFontMetrics& metrics, const QString& text)
{
    // A rectangle of 1<<20 on each side never wraps or clips, so the size is the widest line by
    // the sum of the line heights.
    return metrics.boundingRect(QRect(0, 0, 1 << 20, 1 << 20), Qt::TextExpandTabs, text).size();
}

QSize WrappedSize(const QFontMetrics& metrics, const QString& text, int width)
{
    // Only the height is left unlimited: the text wraps at width, and the height grows with the
    // number of wrapped lines.
    return metrics.boundingRect(QRect(0, 0, width, 1 << 20), Qt::TextWordWrap | Qt::TextExpandTabs, text).size();
}

std::string Describe(const QWidget* widget)
{
    const QString name = widget->objectName();
    // An unnamed widget is reported by its class name, so a message can still point at it.
    return FromQString(name.isEmpty() ? QString::fromLatin1(widget->metaObject()->className()) + QStringLiteral("(unnamed)")
                                      : name);
}

std::string Rect(const QRect& r)
{
    std::ostringstream out;
    // Writes a rectangle as "x,y widthxheight", for example "10,20 300x40".
    out << r.x() << "," << r.y() << " " << r.width() << "x" << r.height();
    return out.str();
}

// Walks a window and collects every place where something cannot be seen
// whole.
class LayoutCheck {
public:
    // where_ names the window, state, font and size, and starts every problem reported.
    explicit LayoutCheck(std::string where) : where_(std::move(where)) {}

    void Window(QWidget* window) { Walk(window); }

    // The window, with its frame, on the free area of its screen: as it is,
    // and as small as it lets itself be made.
    void Screen(QWidget* window)
    {
        // The free area leaves out task bars and similar reserved parts of the screen.
        const QRect area = window->screen()->availableGeometry();
        const QRect outer = window->frameGeometry();
        // The frame's extra size is added to the least client size. For example, a 600x400 window
        // with a 608x431 frame and a minimum of 300x200 cannot go below 308x231.
        const QSize least = window->minimumSize() + (outer.size() - window->size());
        if (least.width() > area.width() || least.height() > area.height())
            Problem(window, "cannot be made smaller than " + std::to_string(least.width()) + "x" +
                                std::to_string(least.height()) + " with its frame, more than the screen's free area " +
                                Rect(area));
        if (!area.contains(outer))
            Problem(window, "lies at " + Rect(outer) + " with its frame, beyond the screen's free area " + Rect(area));
    }

    // A part scrolls its contents only in a direction in which the window,
    // as it opens, fills all the room the screen has for it.
    void Scrolling(QWidget* window)
    {
        // The room is the free area less the frame, that is, the largest client size the window
        // could take.
        const QSize room = window->screen()->availableGeometry().size() - (window->frameGeometry().size() - window->size());
        for (const TWholeScrollArea* part : window->findChildren<TWholeScrollArea*>()) {
            const Qt::Orientations scrolling = part->Scrolling();
            // A part scrolling across while the window is narrower than the room, or down while it
            // is lower, should instead have let the window grow; parts in other top-level windows
            // are skipped.
            if (part->window() == window && (((scrolling & Qt::Horizontal) && window->width() < room.width()) ||
                ((scrolling & Qt::Vertical) && window->height() < room.height())))
                Problem(part, std::string("scrolls its contents") + (scrolling & Qt::Horizontal ? " across" : "") +
                                  (scrolling & Qt::Vertical ? " down" : "") + " though the window has room for " +
                                  std::to_string(room.width()) + "x" + std::to_string(room.height()));
        }
    }

    // Every button shown can be reached, and the window's own buttons
    // (`own`, by name) never scroll out of view.
    void Buttons(QWidget* window, const std::vector<std::string>& own)
    {
        for (const std::string& name : own)
            if (!window->findChild<QAbstractButton*>(QString::fromStdString(name)))
                problems_.push_back(where_ + ": has no button " + name);
        for (QAbstractButton* button : window->findChildren<QAbstractButton*>()) {
            // Hidden buttons and buttons in other top-level windows are not this window's
            // business.
            if (!button->isVisible() || button->window() != window)
                continue;
            // What must lie inside the window: the button, or the scroll
            // area that can bring it into view.
            QWidget* reached = button;
            // Each scroll area up the chain whose contents hold the button must be able to show
            // it; reached ends as the outermost such area, which must itself fit the window.
            for (QWidget* up = button->parentWidget(); up && up != window; up = up->parentWidget()) {
                auto* scroll = qobject_cast<QScrollArea*>(up);
                if (!scroll || !scroll->widget() || !scroll->widget()->isAncestorOf(button))
                    continue;
                // The window's own buttons must sit outside any scrolled contents, so they are
                // always in view.
                if (std::find(own.begin(), own.end(), Describe(button)) != own.end())
                    Problem(button, "scrolls with the contents of " + Describe(scroll));
                const QRect inContents(button->mapTo(scroll->widget(), QPoint(0, 0)), button->size());
                if (!scroll->widget()->rect().contains(inContents))
                    Problem(button, "lies at " + Rect(inContents) + ", outside the contents of " + Describe(scroll) +
                                        " (" + Rect(scroll->widget()->rect()) + ")");
                const QSize view = scroll->viewport()->size();
                // A viewport smaller than the button can never show it whole, however far it
                // scrolls.
                if (button->width() > view.width() || button->height() > view.height())
                    Problem(button, "cannot be scrolled into view whole: " + Describe(scroll) + " shows " +
                                        std::to_string(view.width()) + "x" + std::to_string(view.height()));
                reached = scroll;
            }
            // Positions in the window's coordinates, checked against the window's own rectangle.
            const QRect inWindow(reached->mapTo(window, QPoint(0, 0)), reached->size());
            if (!window->rect().contains(inWindow))
                Problem(reached, "lies at " + Rect(inWindow) + ", outside the window (" + Rect(window->rect()) + ")");
        }
    }

    const std::vector<std::string>& Problems() const { return problems_; }

private:
    void Problem(const QWidget* widget, const std::string& what)
    {
        // Each problem names the case, the widget and what is wrong, as one line of a test
        // failure.
        problems_.push_back(where_ + ": " + Describe(widget) + ": " + what);
    }

    // Hidden widgets, and child windows such as dialogs parented here, are not part of this
    // layout.
    static bool Shown(const QWidget* widget) { return widget->isVisible() && !widget->isWindow(); }

    // Widgets whose parts are their own business: they are checked as a whole.
    static bool IsLeaf(const QWidget* widget)
    {
        // These widgets lay out their own inner parts, so the walk checks them but does not look
        // inside.
        return qobject_cast<const QAbstractScrollArea*>(widget) || qobject_cast<const QAbstractSpinBox*>(widget) ||
               qobject_cast<const QComboBox*>(widget) || qobject_cast<const QAbstractButton*>(widget) ||
               qobject_cast<const QLabel*>(widget) || qobject_cast<const QLineEdit*>(widget) ||
               qobject_cast<const QMenuBar*>(widget) || qobject_cast<const QTabBar*>(widget) ||
               qobject_cast<const QProgressBar*>(widget);
    }

    void Walk(QWidget* widget)
    {
        CheckWidget(widget);
        // Only the scrolled contents are walked; the viewport and the scroll bars are the area's
        // own, and the contents may be larger than the area.
        if (auto* scroll = qobject_cast<QScrollArea*>(widget)) {
            if (scroll->widget() && scroll->widget()->isVisible())
                Walk(scroll->widget());
            return;
        }
        if (IsLeaf(widget))
            return;
        if (auto* tabs = qobject_cast<QTabWidget*>(widget)) {
            // The tab bar and the page frame are the tab widget's own.
            if (QWidget* page = tabs->currentWidget())
                Walk(page);
            return;
        }
        // Only direct children are compared, since a grandchild's geometry is relative to its own
        // parent; a size grip is left out because it sits over the corner of other parts.
        std::vector<QWidget*> children;
        for (QWidget* child : widget->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (Shown(child) && !qobject_cast<QSizeGrip*>(child))
                children.push_back(child);
        // The parent's rect is in the same coordinates as its children's geometry, both starting
        // at the parent's top left.
        const QRect inside = widget->rect();
        for (std::size_t i = 0; i < children.size(); ++i) {
            const QRect a = children[i]->geometry();
            if (!inside.contains(a))
                Problem(children[i], "lies at " + Rect(a) + ", outside its parent " + Describe(widget) + " (" +
                                         Rect(inside) + ")");
            // Each pair is compared once and reported from the earlier child in the list.
            for (std::size_t j = i + 1; j < children.size(); ++j) {
                const QRect b = children[j]->geometry();
                if (a.intersects(b))
                    Problem(children[i], "at " + Rect(a) + " lies over " + Describe(children[j]) + " at " + Rect(b));
            }
        }
        for (QWidget* child : children)
            Walk(child);
    }

    void NeedText(const QWidget* widget, const QString& text, const QSize& room, const QSize& needed)
    {
        // The text fits only when its needed width and height are both within the room.
        if (needed.width() <= room.width() && needed.height() <= room.height())
            return;
        Problem(widget, "\"" + FromQString(text) + "\" needs " + std::to_string(needed.width()) + "x" +
                            std::to_string(needed.height()) + " but has " + std::to_string(room.width()) + "x" +
                            std::to_string(room.height()));
    }

    void CheckWidget(QWidget* widget)
    {
        // The widget's font follows the application font, so ScopedFontScale changes what is
        // measured here.
        const QFontMetrics metrics(widget->font());
        QStyle* style = widget->style();

        if (auto* label = qobject_cast<QLabel*>(widget)) {
            if (label->text().isEmpty())
                return;
            const int margin = label->margin();
            // contentsRect already leaves out the frame; the label's margin is taken off each side
            // as well.
            const QRect room = label->contentsRect().adjusted(margin, margin, -margin, -margin);
            // AutoText is measured as rich text whenever Qt would show it as rich text.
            const bool rich = label->textFormat() == Qt::RichText ||
                              (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text()));
            if (rich) {
                QTextDocument document;
                document.setDefaultFont(label->font());
                document.setDocumentMargin(0);
                document.setHtml(label->text());
                if (label->wordWrap())
                    document.setTextWidth(room.width());
                // A wrapped label may be any width, so only its height is checked; an unwrapped
                // one needs its ideal width.
                const QSize needed(static_cast<int>(label->wordWrap() ? 0 : document.idealWidth()),
                                   static_cast<int>(document.size().height()));
                NeedText(label, label->text(), room.size(), needed);
                return;
            }
            // A label treats "&" as a mnemonic only when it has a buddy, so only then is it left
            // out of the measured text.
            const QString text = label->buddy() ? WithoutMnemonic(label->text()) : label->text();
            NeedText(label, text, room.size(),
                     label->wordWrap() ? WrappedSize(metrics, text, room.width()) : OneLineSize(metrics, text));
            return;
        }
        // Tested before the plain push-button case below, which would measure the text on one line
        // instead of wrapped.
        if (auto* wrapping = dynamic_cast<TWrappingButton*>(widget)) {
            QStyleOptionButton option;
            option.initFrom(wrapping);
            const QRect room = style->subElementRect(QStyle::SE_PushButtonContents, &option, wrapping);
            const QString text = WithoutMnemonic(wrapping->text());
            NeedText(wrapping, text, room.size(), WrappedSize(metrics, text, room.width()));
            return;
        }
        if (auto* box = qobject_cast<QCheckBox*>(widget)) {
            CheckIndicatorButton(box, QStyle::SE_CheckBoxContents, metrics);
            return;
        }
        if (auto* radio = qobject_cast<QRadioButton*>(widget)) {
            CheckIndicatorButton(radio, QStyle::SE_RadioButtonContents, metrics);
            return;
        }
        if (auto* button = qobject_cast<QPushButton*>(widget)) {
            if (button->text().isEmpty())
                return;
            QStyleOptionButton option;
            option.initFrom(button);
            // The default and auto-default features can change the contents rect some styles give,
            // so the option carries them as the button has them.
            if (button->isDefault())
                option.features |= QStyleOptionButton::DefaultButton;
            if (button->autoDefault())
                option.features |= QStyleOptionButton::AutoDefaultButton;
            const QRect room = style->subElementRect(QStyle::SE_PushButtonContents, &option, button);
            const QString text = WithoutMnemonic(button->text());
            NeedText(button, text, room.size(), OneLineSize(metrics, text));
            return;
        }
        if (auto* tool = qobject_cast<QToolButton*>(widget)) {
            // An icon-only tool button draws no text, so there is nothing to measure.
            if (tool->text().isEmpty() || tool->toolButtonStyle() == Qt::ToolButtonIconOnly)
                return;
            const int frame = style->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, tool);
            const QString text = WithoutMnemonic(tool->text());
            // The room is the whole button less the style's default frame width on each side.
            NeedText(tool, text, tool->rect().adjusted(frame, frame, -frame, -frame).size(), OneLineSize(metrics, text));
            return;
        }
        if (auto* group = qobject_cast<QGroupBox*>(widget)) {
            CheckGroupTitle(group);
            return;
        }
        // Walk enters only the current page of a tab widget, so its tab bar is checked from here.
        if (auto* tabs = qobject_cast<QTabWidget*>(widget)) {
            CheckTabs(tabs->tabBar());
            return;
        }
        if (auto* bar = qobject_cast<QMenuBar*>(widget)) {
            // A menu whose place reaches past the bar's rectangle is cut off.
            for (QAction* action : bar->actions())
                if (action->isVisible() && !bar->rect().contains(bar->actionGeometry(action)))
                    Problem(bar, "menu \"" + FromQString(action->text()) + "\" at " +
                                     Rect(bar->actionGeometry(action)) + " does not fit the menu bar (" +
                                     Rect(bar->rect()) + ")");
            return;
        }
        if (auto* toolBar = qobject_cast<QToolBar*>(widget)) {
            for (QAction* action : toolBar->actions()) {
                const QWidget* shown = toolBar->widgetForAction(action);
                // A visible action whose widget is missing or hidden did not fit; separators have
                // nothing to show.
                if (action->isVisible() && !action->isSeparator() && (!shown || !shown->isVisible()))
                    Problem(toolBar, "\"" + FromQString(action->text()) + "\" does not fit the tool bar (width " +
                                         std::to_string(toolBar->width()) + ")");
            }
            return;
        }
        CheckField(widget);
    }

    void CheckIndicatorButton(QAbstractButton* button, QStyle::SubElement contents, const QFontMetrics& metrics)
    {
        QStyleOptionButton option;
        option.initFrom(button);
        // initFrom does not fill in the text, and the style needs it to place the contents beside
        // the indicator.
        option.text = button->text();
        const QRect room = button->style()->subElementRect(contents, &option, button);
        const QString text = WithoutMnemonic(button->text());
        NeedText(button, text, room.size(), OneLineSize(metrics, text));
    }

    void CheckGroupTitle(QGroupBox* group)
    {
        if (group->title().isEmpty())
            return;
        QStyleOptionGroupBox option;
        option.initFrom(group);
        option.text = group->title();
        option.textAlignment = group->alignment();
        // A line width of 1 and the frame and label sub-controls describe the group box as drawn,
        // so the style places the label as it would when painting.
        option.lineWidth = 1;
        option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
        if (group->isCheckable())
            option.subControls |= QStyle::SC_GroupBoxCheckBox;
        if (group->isFlat())
            option.features |= QStyleOptionFrame::Flat;
        QStyle* style = group->style();
        const QRect label = style->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, group);
        // The style draws the title from the left of that place, as wide as
        // it is, whatever width it reckons for it.
        const QString text = WithoutMnemonic(group->title());
        const QSize needed = OneLineSize(QFontMetrics(group->font()), text);
        // The title must start inside the group and end within its width and height.
        if (label.left() < 0 || label.top() < 0 || label.left() + needed.width() > group->width() ||
            label.top() + needed.height() > group->height())
            Problem(group, "title \"" + FromQString(text) + "\" needs " + std::to_string(needed.width()) + "x" +
                               std::to_string(needed.height()) + " from " + Rect(label) + " in " + Rect(group->rect()));
    }

    void CheckTabs(QTabBar* bar)
    {
        const QFontMetrics metrics(bar->font());
        for (int i = 0; i < bar->count(); ++i) {
            if (!bar->isTabVisible(i))
                continue;
            const QRect tab = bar->tabRect(i);
            const QString text = WithoutMnemonic(bar->tabText(i));
            // A tab fails if it reaches outside the bar or is narrower than its text.
            if (!bar->rect().contains(tab) || tab.width() < metrics.horizontalAdvance(text))
                Problem(bar, "tab \"" + FromQString(text) + "\" needs " +
                                 std::to_string(metrics.horizontalAdvance(text)) + " wide, lies at " + Rect(tab) +
                                 " in " + Rect(bar->rect()));
        }
    }

    void CheckField(QWidget* widget)
    {
        // Only these kinds are fields; any other widget reaching here needs no check.
        const bool field = qobject_cast<QLineEdit*>(widget) || qobject_cast<QTextEdit*>(widget) ||
                           qobject_cast<QPlainTextEdit*>(widget) || qobject_cast<QAbstractSpinBox*>(widget) ||
                           qobject_cast<QComboBox*>(widget) || qobject_cast<QAbstractItemView*>(widget);
        if (!field)
            return;
        // The minimum size hint's height is the least a field can be and still show a line.
        const int least = widget->minimumSizeHint().height();
        if (widget->height() < least)
            Problem(widget, "field is " + std::to_string(widget->height()) + " high, needs at least " +
                                std::to_string(least));
        // A read-only line shows a caption: all of it.
        if (auto* line = qobject_cast<QLineEdit*>(widget); line && line->isReadOnly() && !line->text().isEmpty()) {
            const QMargins margins = line->textMargins();
            const int frame = line->hasFrame() ? line->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, line) : 0;
            // QLineEdit keeps two pixels on each side of its text.
            const int room = line->contentsRect().width() - margins.left() - margins.right() - 2 * frame - 4;
            const int needed = QFontMetrics(line->font()).horizontalAdvance(line->text());
            if (room < needed)
                Problem(line, "\"" + FromQString(line->text()) + "\" needs " + std::to_string(needed) +
                                  " wide but has " + std::to_string(room));
        }
    }

    std::string where_;
    std::vector<std::string> problems_;
};

// The program's windows, made after the application's font is set.
class Windows {
public:
    explicit Windows(const std::string& root)
    {
        // The scripted prompts are installed before any form is made, so nothing a form shows
        // waits for a user.
        SetPrompts(&prompts);
        forms = MakeForms(root, appFolder, configFolder);
        main = &forms->Main();
        // The item definition file is copied into the user's item folder before the editor cases
        // load it.
        fs::create_directories(main->UserItemDefsFolder);
        itemsFile = main->UserItemDefsFolder + "/editor_items.itemxml";
        fs::copy_file(kFixtures + "editor_items.itemxml", itemsFile, fs::copy_options::overwrite_existing);
        // The top panel's texts as the first start shows them.
        main->UpdateStatistics();
    }
    ~Windows()
    {
        // The forms are destroyed first, while the scripted prompts are still installed; the
        // prompts are removed only afterwards.
        forms.reset();
        SetPrompts(nullptr);
    }
    Windows(const Windows&) = delete;
    Windows& operator=(const Windows&) = delete;

    ScriptedPrompts prompts;
    std::string appFolder;
    std::string configFolder;
    std::string itemsFile;
    std::unique_ptr<ProgramForms> forms;
    // Points into forms and is valid only while forms lives.
    TDataForm* main = nullptr;
    // Windows made for one case alone.
    std::unique_ptr<QWidget> own;
};

// The item with this label in the editor's tree.
HNodeT* EditorNode(HNodeT* node, const std::string& label)
{
    // Searches depth first, each child before its siblings, and returns the first match, or
    // nullptr if no item has that label.
    for (HNodeT* child = node->firstChild; child; child = child->nextSibling) {
        if (child->properties.GetString("Label", "") == label)
            return child;
        if (HNodeT* found = EditorNode(child, label))
            return found;
    }
    return nullptr;
}

QWidget* MainOnTab(Windows& w, QWidget* page)
{
    // Switching the page control's current page shows the given tab before the main window is
    // checked.
    w.main->PageControl->setCurrentWidget(page);
    return w.main;
}

QWidget* Quantity(const std::string& caption, const std::string& question, const std::string& unitQuestion,
                  int highest, bool custom)
{
    // QuantityForm is a shared form, set up again for each case with a range starting at 1.
    QuantityForm->Setup(caption, question, unitQuestion, std::string(), 1, highest, custom);
    return QuantityForm;
}

QWidget* Editor(Windows& w, const char* select)
{
    TItemDefinitionForm* editor = ItemDefinitionForm;
    if (select) {
        EXPECT_TRUE(editor->LoadFile(w.itemsFile));
        if (*select)
            editor->DataSource->FocusNode(EditorNode(editor->Tree.root, select));
    }
    return editor;
}

QWidget* Options(QWidget* page)
{
    OptionsForm->PageControl->setCurrentWidget(page);
    return OptionsForm;
}

WhatsNewTextsT LongWhatsNew()
{
    // Holds a message long enough to wrap and sixty lines of changes, more than the dialog can
    // show without scrolling.
    WhatsNewTextsT texts;
    texts.WhatsNewTitle = "Update Check for: Tarnwick";
    texts.WhatsNewMessage =
        "A new version of Tarnwick is available (v2.10.3), you are currently running v2.0.1.\r\n\r\n"
        "You can visit the web page to download the new version now; the list below says what changed since "
        "the version you have, most recent first.";
    std::string whatsNew;
    for (int i = 0; i < 60; ++i)
        whatsNew += "v2." + std::to_string(i) + ": a change that is described in a line of some length\r\n";
    texts.WhatsNewText = whatsNew;
    texts.WhatsNewProgramPage = "https://www.halvane.com/tarnwick/";
    texts.WhatsNewToolPage = "https://www.halvane.com/gxupdater/";
    return texts;
}

struct Case {
    // window names the window, and picks its own buttons in OwnButtons; state names what the case
    // shows.
    const char* window;
    const char* state;
    std::function<QWidget*(Windows&)> open;
};

// The buttons along the bottom of each window, which never scroll away.
std::vector<std::string> OwnButtons(const std::string& window)
{
    // Names are object names, matched with Describe; windows not listed here have no row of their
    // own buttons to check.
    if (window == "quantity dialog")
        return {"ButtonOk", "ButtonCancel"};
    if (window == "options dialog")
        return {"ButtonOk"};
    if (window == "item editor")
        return {"ButtonAddNewItem", "ButtonTestItem", "ButtonRefresh", "ButtonOk"};
    if (window == "what's-new dialog")
        return {"ButtonProgramPage", "ButtonToolPage", "ButtonDone"};
    return {};
}

std::vector<Case> Cases()
{
    return {
        {"main window", "Earn Points", [](Windows& w) { return MainOnTab(w, w.main->TabSheetActivities); }},
        {"main window", "Purchase Rewards", [](Windows& w) { return MainOnTab(w, w.main->TabSheetRewards); }},
        {"main window", "History Diary Log", [](Windows& w) { return MainOnTab(w, w.main->TabSheetDiary); }},
        {"main window", "My Stats", [](Windows& w) { return MainOnTab(w, w.main->TabSheetStats); }},
        {"main window", "My Charts", [](Windows& w) { return MainOnTab(w, w.main->TabSheet2); }},
        {"quantity dialog", "an item with a quantity",
         [](Windows&) {
             return Quantity("Please confirm that you have earned..", "Did you go for a run today?\\nWell done.",
                             "Worth: 2.5 points per unit.", 10, false);
         }},
        {"quantity dialog", "an item without a quantity",
         [](Windows&) {
             return Quantity("Please confirm that you wish to purchase..", "Watch a movie tonight?",
                             "Cost: -50 points.", 1, false);
         }},
        {"quantity dialog", "a quick custom entry",
         [](Windows&) { return Quantity("Add Quick Custom Entry", kQuickAddQuestion, "", kQuickAddHighestUnits, true); }},
        {"options dialog", "General Options", [](Windows&) { return Options(OptionsForm->TabSheetGeneral); }},
        {"options dialog", "Exclude Item Definition Files",
         [](Windows&) {
             // The list is cleared first, so the only entry is the one long file name whose width
             // is being tested.
             OptionsForm->ClearItemFileList();
             OptionsForm->AddItemFileToList("CoreItemDefs/a rather long item definition file name.itemxml");
             return Options(OptionsForm->TabSheetExcludeItemFiles);
         }},
        {"options dialog", "Daily Points",
         [](Windows&) {
             // Checking the group box enables its contents, so they are laid out as a user who
             // ticks it sees them.
             OptionsForm->acCheckGroupBox_DailyPoints->setChecked(true);
             return Options(OptionsForm->TabSheetDailyPoints);
         }},
        {"item editor", "no file", [](Windows& w) { return Editor(w, nullptr); }},
        {"item editor", "a file, nothing selected", [](Windows& w) { return Editor(w, ""); }},
        {"item editor", "an item selected", [](Windows& w) { return Editor(w, "Jog"); }},
        {"what's-new dialog", "a long message",
         [](Windows& w) {
             w.own = std::make_unique<TWhatsNewDialog>(LongWhatsNew());
             return w.own.get();
         }},
        {"loading window", "a long log name",
         [](Windows& w) {
             w.own = std::make_unique<LoadingSplash>(
                 QStringLiteral("Loading Diary Log File My diary log of the years 2001 to 2024.logxml.."), nullptr);
             return w.own.get();
         }},
    };
}

// Sets the application's font for the windows made while it lives.
class ScopedFontScale {
public:
    // The saved font is restored by the destructor. A font given in points is scaled in points,
    // otherwise in pixels rounded to the nearest: 9 pt at 1.5 gives 13.5 pt, and 12 px gives 18
    // px.
    explicit ScopedFontScale(double scale) : saved_(QApplication::font())
    {
        QFont font = saved_;
        if (font.pointSizeF() > 0)
            font.setPointSizeF(font.pointSizeF() * scale);
        else
            font.setPixelSize(static_cast<int>(font.pixelSize() * scale + 0.5));
        QApplication::setFont(font);
    }
    ~ScopedFontScale() { QApplication::setFont(saved_); }
    ScopedFontScale(const ScopedFontScale&) = delete;
    ScopedFontScale& operator=(const ScopedFontScale&) = delete;

private:
    QFont saved_;
};

void Settle()
{
    // Handling one round of events can post more, such as layout requests and resizes, so several
    // rounds run before sizes are read.
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

// The screen the windows open on, as the test reports it.
std::string ScreenName()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QRect area = screen->availableGeometry();
    std::ostringstream out;
    // Gives text such as "a screen of 1366x768 (free area 1366x728, scale 1)" for the failure
    // messages.
    out << "a screen of " << screen->size().width() << "x" << screen->size().height() << " (free area "
        << area.width() << "x" << area.height() << ", scale " << screen->devicePixelRatio() << ")";
    return out.str();
}

TEST(WindowLayouts, EveryWindowShowsItsTextsAndFieldsWholeAtEverySizeAndFont)
{
    const std::string screen = ScreenName();
    for (const double scale : {1.0, 1.5}) {
        // A desktop scaled by one half (QT_FONT_DPI=144) is the large font
        // already: one half larger again is beyond what the windows are for.
        if (QGuiApplication::primaryScreen()->devicePixelRatio() * scale > 1.5)
            continue;
        ScopedFontScale font(scale);
        for (const Case& c : Cases()) {
            // Fresh windows for every case, as the program makes them.
            testenv::TempDir dir;
            // Called before each case's windows are made and once more after the last case.
            ResetProcessOnceFlags();
            Windows windows(dir.path());
            QWidget* window = c.open(windows);
            ASSERT_NE(window, nullptr) << c.window;
            window->show();
            Settle();
            // The name carries window, state, font and screen, so each failure says which run it
            // came from.
            const std::string name = std::string(c.window) + " (" + c.state + ", font x" +
                                     (scale == 1.0 ? std::string("1") : std::string("1.5")) + ", on " + screen + ")";
            // As it opens, then as small as it lets itself be made.
            for (const char* size : {"opening", "smallest"}) {
                if (std::string(size) == "smallest") {
                    // resize never goes below the minimum size, so asking for 1x1 gives the
                    // smallest the window allows.
                    window->resize(1, 1);
                    Settle();
                }
                LayoutCheck check(name + " at its " + size + " size " + std::to_string(window->width()) + "x" +
                                  std::to_string(window->height()));
                check.Window(window);
                check.Screen(window);
                // Only the opening size is checked for needless scrolling, because at the smallest
                // size scrolling is expected.
                if (std::string(size) == "opening")
                    check.Scrolling(window);
                check.Buttons(window, OwnButtons(c.window));
                // Each problem is its own failure, so one run reports every fault found rather
                // than only the first.
                for (const std::string& problem : check.Problems())
                    ADD_FAILURE() << problem;
            }
            // The window is hidden and events are handled before the next case builds fresh
            // windows.
            window->hide();
            Settle();
        }
    }
    ResetProcessOnceFlags();
}

}  // namespace
