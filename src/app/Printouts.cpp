#include "Printouts.h"

#include <QAbstractItemModel>
#include <QAbstractTextDocumentLayout>
#include <QAction>
#include <QCoreApplication>
#include <QFontMetricsF>
#include <QHeaderView>
#include <QPageLayout>
#include <QPageSetupDialog>
#include <QPageSize>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QPrinterInfo>
#include <QTextDocument>
#include <QTextLayout>
#include <QTextOption>
#include <QTreeView>
#include <algorithm>
#include <utility>

#include "PointsChartView.h"
#include "QtText.h"
#include "UserPrompts.h"

namespace {

constexpr double kMarginInches = 0.5;
// Header and footer stand this far from the paper's edge.
constexpr double kHeaderInches = 0.2;
constexpr double kCellPaddingInches = 0.03;
constexpr double kIndentInches = 0.15;
constexpr double kRuleInches = 0.005;
constexpr double kChartMarginShare = 0.05;
const QColor kHeaderShading(208, 208, 208);
const QColor kGroupShading(232, 232, 232);
const QColor kRuleColour(160, 160, 160);

// Lines break between words; a word breaks only where it is wider than its
// cell alone.
QTextOption CellTextOption(Qt::Alignment alignment)
{
    QTextOption option(alignment);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    return option;
}

// The text as the layout takes it: its line ends break lines.
QString CellText(QString text)
{
    return text.replace(QLatin1Char('\n'), QChar::LineSeparator);
}

// Where things go on a page, in the printer's pixels from the paper's corner.
struct PageFrame {
    QRectF paper;
    QRectF content;
    QRectF header;
    QRectF footer;
};

PageFrame FrameOf(const QPrinter& printer)
{
    const QPageLayout layout = printer.pageLayout();
    const int dpi = printer.resolution();
    PageFrame frame;
    frame.paper = QRectF(layout.fullRectPixels(dpi));
    frame.content = frame.paper.marginsRemoved(QMarginsF(layout.marginsPixels(dpi)));
    const qreal edge = kHeaderInches * dpi;
    frame.header = QRectF(frame.content.left(), frame.paper.top() + edge, frame.content.width(),
                          std::max<qreal>(0.0, frame.content.top() - frame.paper.top() - edge));
    frame.footer = QRectF(frame.content.left(), frame.content.bottom(), frame.content.width(),
                          std::max<qreal>(0.0, frame.paper.bottom() - edge - frame.content.bottom()));
    return frame;
}

// The painter counts from the paper's corner whether or not the printer
// leaves out its margins.
void OriginAtPaperCorner(QPainter& painter, const QPrinter& printer, const PageFrame& frame)
{
    if (printer.pageLayout().mode() != QPageLayout::FullPageMode)
        painter.translate(-frame.content.topLeft());
}

// A font sized in points, so that it keeps its size on a printer.
QFont PrintFont(QFont font)
{
    if (font.pointSizeF() <= 0.0 && font.pixelSize() > 0)
        font.setPointSizeF(font.pixelSize() * 72.0 / 96.0);
    return font;
}

// Paints pages one after another: the header centred above each page's
// content, "Page N of M" centred below it when numbered.
bool PaintPages(QPrinter* printer, int pages, const QFont& font, const QString& header, bool numbered,
                const std::function<void(QPainter&, const PageFrame&, int)>& paintPage)
{
    QPainter painter;
    if (!printer || !painter.begin(printer))
        return false;
    const PageFrame frame = FrameOf(*printer);
    // Only the pages the print dialog asked for, numbered among all of them.
    int first = 0;
    int last = pages - 1;
    if (printer->printRange() == QPrinter::PageRange) {
        if (printer->fromPage() > 0)
            first = std::min(printer->fromPage(), pages) - 1;
        if (printer->toPage() > 0)
            last = std::clamp(printer->toPage(), first + 1, pages) - 1;
    }
    for (int page = first; page <= last; ++page) {
        if (page > first && !printer->newPage()) {
            painter.end();
            return false;
        }
        painter.save();
        OriginAtPaperCorner(painter, *printer, frame);
        painter.setFont(font);
        painter.setPen(Qt::black);
        if (!header.isEmpty())
            painter.drawText(frame.header, Qt::AlignHCenter | Qt::AlignTop | Qt::TextDontClip, header);
        if (numbered)
            painter.drawText(frame.footer, Qt::AlignHCenter | Qt::AlignBottom | Qt::TextDontClip,
                             PageFooterText(page + 1, pages));
        paintPage(painter, frame, page);
        painter.restore();
    }
    return painter.end();
}

// ---- the table -----------------------------------------------------------------

// The table measured for the printer's pages.
class TableLayout {
public:
    TableLayout(const PrintTableT& table, const QPrinter& printer, const QRectF& content)
        : Table(table), Printer(printer), Metrics(table.font, &printer)
    {
        const int dpi = printer.resolution();
        Padding = kCellPaddingInches * dpi;
        Indent = kIndentInches * dpi;
        Rule = kRuleInches * dpi;
        Content = content;
        double total = 0.0;
        for (double w : table.widths)
            total += std::max(1.0, w);
        qreal x = content.left();
        for (double w : table.widths) {
            const qreal width = total > 0.0 ? std::max(1.0, w) / total * content.width() : 0.0;
            Lefts.push_back(x);
            Widths.push_back(width);
            x += width;
        }
        HeaderHeight = 0.0;
        for (std::size_t c = 0; c < Widths.size(); ++c)
            HeaderHeight = std::max(HeaderHeight, TextHeight(table.headers.value(static_cast<qsizetype>(c)), Widths[c]));
        HeaderHeight = std::min(HeaderHeight + 2 * Padding, content.height() / 2);
        Paginate();
    }

    int PageCount() const { return static_cast<int>(PageStarts.size()); }

    void PaintPage(QPainter& painter, int page) const
    {
        painter.setRenderHint(QPainter::Antialiasing, false);
        qreal y = Content.top();
        PaintRow(painter, y, HeaderHeight, 0, false, Table.headers, kHeaderShading);
        y += HeaderHeight;
        const int end = page + 1 < PageCount() ? PageStarts[static_cast<std::size_t>(page) + 1]
                                               : static_cast<int>(Table.rows.size());
        for (int r = PageStarts[static_cast<std::size_t>(page)]; r < end; ++r) {
            const PrintTableT::Row& row = Table.rows[static_cast<std::size_t>(r)];
            const qreal height = Heights[static_cast<std::size_t>(r)];
            PaintRow(painter, y, height, row.depth, row.spanned, row.cells, row.spanned ? kGroupShading : QColor());
            y += height;
        }
    }

private:
    qreal TextHeight(const QString& text, qreal width) const
    {
        const qreal inner = std::max<qreal>(1.0, width - 2 * Padding);
        if (!text.contains(QLatin1Char('\n')) && Metrics.horizontalAdvance(text) <= inner)
            return Metrics.height();
        QTextLayout layout(CellText(text), Table.font, &Printer);
        layout.setTextOption(CellTextOption(Qt::AlignLeft));
        qreal height = 0.0;
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(inner);
            height += line.height();
        }
        layout.endLayout();
        return std::max(height, Metrics.height());
    }

    qreal FirstCellIndent(int depth) const { return std::min<qreal>(depth * Indent, Widths.empty() ? 0 : Widths[0] / 2); }

    qreal RowHeight(const PrintTableT::Row& row) const
    {
        qreal height = 0.0;
        if (row.spanned) {
            height = TextHeight(row.cells.value(0), Content.width() - FirstCellIndent(row.depth));
        } else {
            for (std::size_t c = 0; c < Widths.size(); ++c) {
                const qreal width = Widths[c] - (c == 0 ? FirstCellIndent(row.depth) : 0.0);
                height = std::max(height, TextHeight(row.cells.value(static_cast<qsizetype>(c)), width));
            }
        }
        // A row taller than a page is cut at the page's end.
        return std::min(height + 2 * Padding, Content.height() - HeaderHeight);
    }

    void Paginate()
    {
        const qreal room = Content.height() - HeaderHeight;
        Heights.reserve(Table.rows.size());
        PageStarts.push_back(0);
        qreal used = 0.0;
        for (std::size_t r = 0; r < Table.rows.size(); ++r) {
            const qreal height = RowHeight(Table.rows[r]);
            Heights.push_back(height);
            if (used > 0.0 && used + height > room) {
                PageStarts.push_back(static_cast<int>(r));
                used = 0.0;
            }
            used += height;
        }
    }

    void PaintRow(QPainter& painter, qreal y, qreal height, int depth, bool spanned, const QStringList& cells,
                  const QColor& shading) const
    {
        const QRectF rowRect(Content.left(), y, Content.width(), height);
        if (shading.isValid())
            painter.fillRect(rowRect, shading);
        painter.setPen(QPen(kRuleColour, Rule));
        painter.drawRect(rowRect);
        const std::size_t columns = spanned ? std::min<std::size_t>(1, Widths.size()) : Widths.size();
        for (std::size_t c = 0; c < columns; ++c) {
            const qreal indent = c == 0 ? FirstCellIndent(depth) : 0.0;
            const qreal width = spanned ? Content.width() : Widths[c];
            const QRectF cell(Lefts[c], y, width, height);
            if (!spanned && c > 0)
                painter.drawLine(cell.topLeft(), cell.bottomLeft());
            const Qt::Alignment horizontal =
                c < Table.alignments.size() ? (Table.alignments[c] & Qt::AlignHorizontal_Mask) : Qt::AlignLeft;
            painter.setPen(Qt::black);
            painter.drawText(cell.adjusted(Padding + indent, Padding, -Padding, -Padding),
                             CellText(cells.value(static_cast<qsizetype>(c))), CellTextOption(horizontal | Qt::AlignTop));
            painter.setPen(QPen(kRuleColour, Rule));
        }
    }

    const PrintTableT& Table;
    const QPrinter& Printer;
    QFontMetricsF Metrics;
    QRectF Content;
    qreal Padding = 0.0;
    qreal Indent = 0.0;
    qreal Rule = 0.0;
    qreal HeaderHeight = 0.0;
    std::vector<qreal> Lefts;
    std::vector<qreal> Widths;
    std::vector<qreal> Heights;
    std::vector<int> PageStarts;
};

// Qt's print dialog (and its page setup) puts the paper a print queue names
// in force whatever paper the printer was given, so that is the paper to
// begin with.
QPageSize QueuePaper(const QPrinter& printer)
{
    if (printer.outputFormat() == QPrinter::NativeFormat) {
        const QPageSize paper = QPrinterInfo(printer).defaultPageSize();
        if (paper.isValid())
            return paper;
    }
    return QPageSize(QPageSize::Letter);
}

// Qt's print dialog puts the print queue's paper in force on the printer
// unless the paper is chosen in its properties, a dialog of its own that the
// user confirmed; so a paper chosen in the preview would be lost unseen.
bool PaperChosenIn(const QPrintDialog& dialog)
{
    const QList<QDialog*> owned = dialog.findChildren<QDialog*>();
    return std::any_of(owned.begin(), owned.end(),
                       [](const QDialog* properties) { return properties->result() == QDialog::Accepted; });
}

// The preview's print button: the print dialog, then the pages on the paper
// the preview shows, or on the one chosen in the dialog's properties.
void PrintFromPreview(QPrintPreviewDialog& preview, QPrintPreviewWidget& pages)
{
    QPrinter* printer = preview.printer();
    const QPageLayout shown = printer->pageLayout();
    QPrintDialog dialog(printer, &preview);
    if (Prompts().ExecDialog(&dialog) != QDialog::Accepted)
        return;
    // A queue chosen in the dialog may not take the preview's paper; the
    // pages are laid out anew for whichever paper they are printed on.
    if (!PaperChosenIn(dialog) && !printer->setPageLayout(shown))
        ShowTextMessage("The printer cannot print on " + FromQString(shown.pageSize().name()) + ": the printout is on " +
                        FromQString(printer->pageLayout().pageSize().name()) + ".");
    pages.print();
    preview.accept();
}

// The preview's page setup button: the pages are laid out anew for the paper
// and orientation chosen there.
void PageSetupFromPreview(QPrintPreviewDialog& preview, QPrintPreviewWidget& pages)
{
    QPageSetupDialog dialog(preview.printer(), &preview);
    if (Prompts().ExecDialog(&dialog) != QDialog::Accepted)
        return;
    // The tool bar's orientation buttons lay the pages out and show which
    // orientation is in force.
    const bool across = preview.printer()->pageLayout().orientation() == QPageLayout::Landscape;
    if (QAction* orientation = PrintPreviewButton(preview, across ? "Landscape" : "Portrait"))
        orientation->trigger();
    else
        pages.updatePreview();
}

// Qt's preview opens its print and page setup dialogs itself, past the
// program's prompts, and lets the print dialog change the paper unseen: its
// two buttons are given the program's own steps.
void TakeOverPrinterButtons(QPrintPreviewDialog& preview)
{
    QPrintPreviewWidget* pages = preview.findChild<QPrintPreviewWidget*>();
    if (!pages)
        return;
    const std::pair<const char*, void (*)(QPrintPreviewDialog&, QPrintPreviewWidget&)> steps[] = {
        {"Print", PrintFromPreview}, {"Page setup", PageSetupFromPreview}};
    for (const auto& [text, step] : steps) {
        QAction* button = PrintPreviewButton(preview, text);
        if (!button)
            continue;
        QObject::disconnect(button, nullptr, &preview, nullptr);
        QObject::connect(button, &QAction::triggered, &preview, [&preview, pages, step] { step(preview, *pages); });
    }
}

}  // namespace

void SetUpPrinter(QPrinter& printer, const QString& documentName, QPageLayout::Orientation orientation)
{
    printer.setPageLayout(QPageLayout(QueuePaper(printer), orientation,
                                      QMarginsF(kMarginInches, kMarginInches, kMarginInches, kMarginInches),
                                      QPageLayout::Inch));
    printer.setFullPage(true);
    printer.setDocName(documentName);
}

PrintTableT TableOfTreeView(const QTreeView& view)
{
    PrintTableT table;
    table.font = PrintFont(view.font());
    const QAbstractItemModel* model = view.model();
    const QHeaderView* header = view.header();
    if (!model || !header)
        return table;
    std::vector<int> columns;
    for (int visual = 0; visual < header->count(); ++visual) {
        const int logical = header->logicalIndex(visual);
        if (logical < 0 || view.isColumnHidden(logical))
            continue;
        columns.push_back(logical);
        table.headers << model->headerData(logical, Qt::Horizontal, Qt::DisplayRole).toString();
        table.widths.push_back(std::max(1, header->sectionSize(logical)));
        table.alignments.push_back(Qt::AlignLeft);
    }
    bool alignmentsRead = false;
    // Depth first, every row whether expanded or not; a stack in place of
    // recursion, however deep a file nests its nodes.
    std::vector<std::pair<QModelIndex, int>> pending;  // parent, next row
    pending.emplace_back(QModelIndex(), 0);
    while (!pending.empty()) {
        auto& [parent, next] = pending.back();
        if (next >= model->rowCount(parent)) {
            pending.pop_back();
            continue;
        }
        const int row = next++;
        const QModelIndex first = model->index(row, 0, parent);
        PrintTableT::Row printed;
        printed.depth = static_cast<int>(pending.size()) - 1;
        printed.spanned = view.isFirstColumnSpanned(row, parent);
        if (printed.spanned) {
            printed.cells << model->data(first, Qt::DisplayRole).toString();
        } else {
            for (std::size_t c = 0; c < columns.size(); ++c) {
                const QModelIndex cell = model->index(row, columns[c], parent);
                printed.cells << model->data(cell, Qt::DisplayRole).toString();
                if (!alignmentsRead)
                    if (const QVariant alignment = model->data(cell, Qt::TextAlignmentRole); alignment.isValid())
                        table.alignments[c] = Qt::Alignment(alignment.toInt());
            }
            alignmentsRead = true;
        }
        table.rows.push_back(std::move(printed));
        if (model->hasChildren(first))
            pending.emplace_back(first, 0);
    }
    return table;
}

QString PageFooterText(int page, int pages)
{
    return QStringLiteral("Page %1 of %2").arg(page).arg(pages);
}

bool PrintTable(QPrinter* printer, const PrintTableT& table, const QString& header)
{
    if (!printer)
        return false;
    const TableLayout layout(table, *printer, FrameOf(*printer).content);
    return PaintPages(printer, layout.PageCount(), table.font, header, true,
                      [&layout](QPainter& painter, const PageFrame&, int page) { layout.PaintPage(painter, page); });
}

bool PrintPlainText(QPrinter* printer, const QString& text, const QFont& font)
{
    if (!printer)
        return false;
    const QFont printed = PrintFont(font);
    const QRectF content = FrameOf(*printer).content;
    QTextDocument document;
    document.documentLayout()->setPaintDevice(printer);
    document.setDefaultFont(printed);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    // In the screen's pixels, as the "My Stats" page sets its tabs: the
    // layout scales them to the printer.
    option.setTabStopDistance(QFontMetricsF(printed).averageCharWidth() * 8);
    document.setDefaultTextOption(option);
    document.setDocumentMargin(0);
    document.setPageSize(content.size());
    document.setPlainText(text);
    const int pages = std::max(1, document.pageCount());
    return PaintPages(printer, pages, printed, QString(), false,
                      [&document](QPainter& painter, const PageFrame& frame, int page) {
                          const qreal height = frame.content.height();
                          painter.translate(frame.content.left(), frame.content.top() - page * height);
                          document.drawContents(&painter, QRectF(0, page * height, frame.content.width(), height));
                      });
}

void SetUpChartPrinter(QPrinter& printer, const QString& documentName)
{
    SetUpPrinter(printer, documentName, QPageLayout::Landscape);
}

bool PrintChart(QPrinter* printer, PointsChartView& chart)
{
    QPainter painter;
    if (!printer || !painter.begin(printer))
        return false;
    const PageFrame frame = FrameOf(*printer);
    OriginAtPaperCorner(painter, *printer, frame);
    painter.setRenderHint(QPainter::Antialiasing, true);
    const QRectF& paper = frame.paper;
    const qreal dx = paper.width() * kChartMarginShare;
    const qreal dy = paper.height() * kChartMarginShare;
    chart.PaintChart(painter, paper.adjusted(dx, dy, -dx, -dy));
    return painter.end();
}

int ShowPrintPreview(QPrinter& printer, const QString& title, const std::function<bool(QPrinter*)>& paint,
                     QWidget* parent)
{
    QPrintPreviewDialog dialog(&printer, parent);
    dialog.setWindowTitle(title);
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog, [&paint](QPrinter* target) {
        if (paint(target))
            return;
        const QString where = target && !target->outputFileName().isEmpty() ? target->outputFileName()
                              : target                                       ? target->printerName()
                                                                             : QString();
        ShowTextMessage("Could not print to " + FromQString(where));
    });
    TakeOverPrinterButtons(dialog);
    return Prompts().ExecDialog(&dialog);
}

QAction* PrintPreviewButton(const QPrintPreviewDialog& preview, const char* qtText)
{
    const QString text = QCoreApplication::translate("QPrintPreviewDialog", qtText);
    const QList<QAction*> actions = preview.findChildren<QAction*>();
    const auto found = std::find_if(actions.begin(), actions.end(), [&text](const QAction* a) { return a->text() == text; });
    return found == actions.end() ? nullptr : *found;
}
