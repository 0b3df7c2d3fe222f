// The main window's chart of the running total, its three printouts and the
// chart image on the clipboard.
#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QTreeView>

#include "DataFormUnit.h"
#include "Hnodes_devexpress_bridge.h"
#include "PointsChartView.h"
#include "Printouts.h"

namespace {

const char* const kLogDocumentName = "Diary Log Printout";
const char* const kLogPrintTitle = "Diary Log";
const char* const kLogPageHeader = "Diary Log Printout";
const char* const kStatsDocumentName = "Summary Stats";
const char* const kStatsCreator = "GX";
const char* const kStatsDescription = "Print Summary Statistics";
const char* const kChartDocumentName = "Points Accumulated Over Time";

}  // namespace

// Each action is enabled, then its triggered signal calls the matching handler with the action
// itself as the sender argument.
void TDataForm::ConnectPrintActions()
{
    for (QAction* action : {ActionPrintLog, ActionPrintSummaryStats, ActionPrintChart, ActionCopyTChartImageToClipboard})
        action->setEnabled(true);
    connect(ActionPrintLog, &QAction::triggered, this, [this] { ActionPrintLogExecute(ActionPrintLog); });
    connect(ActionPrintSummaryStats, &QAction::triggered, this,
            [this] { ActionPrintSummaryStatsExecute(ActionPrintSummaryStats); });
    connect(ActionPrintChart, &QAction::triggered, this, [this] { ActionPrintChartExecute(ActionPrintChart); });
    connect(ActionCopyTChartImageToClipboard, &QAction::triggered, this,
            [this] { ActionCopyTChartImageToClipboardExecute(ActionCopyTChartImageToClipboard); });
}

// The points are passed with ShowAsCurrency, so the chart shows money or points as the option
// currently says.
void TDataForm::RebuildChart(const ChartPointsT& points)
{
    ChartStats->SetPoints(points, ShowAsCurrency);
}

void TDataForm::ActionPrintLogExecute(QObject*)
{
    // LogSource may be null; when it is there, every row is expanded before the table is taken, so
    // the printout holds the whole log rather than only the open branches.
    if (LogSource) {
        LogSource->ExpandAll();
        LogSource->BestFit();
    }
    // What the list shows now is what is printed, however often the preview
    // paints it.
    const PrintTableT table = TableOfTreeView(*cxvtlLog);
    QPrinter printer(QPrinter::HighResolution);
    SetUpPrinter(printer, QString::fromUtf8(kLogDocumentName));
    const QString header = QString::fromUtf8(kLogPageHeader);
    // The painter holds table and header by reference, so both must outlive every paint the
    // preview asks for; here they live until this method returns.
    ShowPrintPreview(printer, QString::fromUtf8(kLogPrintTitle),
                     [&table, &header](QPrinter* target) { return PrintTable(target, table, header); }, this);
}

void TDataForm::ActionPrintSummaryStatsExecute(QObject*)
{
    // Text and font are read once, before the preview opens, so every preview paint prints the
    // same text.
    const QString text = MemoStats->toPlainText();
    const QFont font = MemoStats->font();
    QPrinter printer(QPrinter::HighResolution);
    SetUpPrinter(printer, QString::fromUtf8(kStatsDocumentName));
    // Of the three printouts, only this one sets a creator.
    printer.setCreator(QString::fromUtf8(kStatsCreator));
    ShowPrintPreview(printer, QString::fromUtf8(kStatsDescription),
                     [&text, &font](QPrinter* target) { return PrintPlainText(target, text, font); }, this);
}

void TDataForm::ActionPrintChartExecute(QObject*)
{
    QPrinter printer(QPrinter::HighResolution);
    // The chart uses its own printer setup, and its document name doubles as the preview title.
    SetUpChartPrinter(printer, QString::fromUtf8(kChartDocumentName));
    ShowPrintPreview(printer, QString::fromUtf8(kChartDocumentName),
                     [this](QPrinter* target) { return PrintChart(target, *ChartStats); }, this);
}

void TDataForm::ActionCopyTChartImageToClipboardExecute(QObject*)
{
    QGuiApplication::clipboard()->setImage(ChartStats->ChartImage());
}
