#pragma once

#include <QFont>
#include <QPageLayout>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

class QAction;
class QPainter;
class QPrintPreviewDialog;
class QPrinter;
class QTreeView;
class QWidget;
class PointsChartView;

// The program's printouts: the diary log as a table, the statistics text and
// the chart, each painted on a printer by one function, which the print
// preview calls for its pages and again for the printer or PDF file chosen
// there. Each is laid out anew for the paper of the printer it paints on.

// The paper of the printer's print queue (what its print dialog would put in
// force), Letter where there is no queue or it names none; 0.5 in margins,
// the page numbered from the paper's edge, and the document's name (what the
// print queue and a PDF's title show).
void SetUpPrinter(QPrinter& printer, const QString& documentName,
                  QPageLayout::Orientation orientation = QPageLayout::Portrait);

// What a tree list shows, as rows of text for a table on paper.
struct PrintTableT {
    struct Row {
        int depth = 0;
        // A row that groups the rows below it: its first cell spans the table.
        bool spanned = false;
        QStringList cells;
    };
    QStringList headers;
    // The columns' widths on the screen: on paper they share the page's width
    // in the same proportions.
    std::vector<double> widths;
    std::vector<Qt::Alignment> alignments;
    std::vector<Row> rows;
    QFont font;
};
// The list's visible columns in their order, and every row, expanded or not.
PrintTableT TableOfTreeView(const QTreeView& view);

// "Page 2 of 5".
QString PageFooterText(int page, int pages);

// The table on as many pages as it needs, its column headers atop each page,
// the header text centred above, "Page N of M" centred below. False when the
// printer could not be painted on.
bool PrintTable(QPrinter* printer, const PrintTableT& table, const QString& header);
// Plain text (tabs every eight characters, long lines wrapped) in the font.
bool PrintPlainText(QPrinter* printer, const QString& text, const QFont& font);
// The paper the other printouts use, across.
void SetUpChartPrinter(QPrinter& printer, const QString& documentName);
// The chart on one page, 5 % of the paper's width and height from each edge.
bool PrintChart(QPrinter* printer, PointsChartView& chart);

// The modal print preview of what paint puts on a printer; the user prints
// from it to a printer or a PDF file. Its page setup and print dialogs go
// through the program's prompts like the preview itself; what it prints is
// on the paper it shows, unless another is chosen in the print dialog's
// properties. Returns the dialog's result.
int ShowPrintPreview(QPrinter& printer, const QString& title, const std::function<bool(QPrinter*)>& paint,
                     QWidget* parent);

// One of the preview's own tool bar buttons, by the text Qt gives it
// ("Print", "Page setup", "Portrait", "Landscape"); null when it has none.
QAction* PrintPreviewButton(const QPrintPreviewDialog& preview, const char* qtText);
