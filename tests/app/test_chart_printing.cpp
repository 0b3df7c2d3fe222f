// The chart of the running total on the main window and the four output
// actions: each print path is run through its action and its preview, and
// printed to a PDF file whose pages and text are then read back.
#include <QAction>
#include <QApplication>
#include <QChart>
#include <QClipboard>
#include <QFile>
#include <QImage>
#include <QLegend>
#include <QLineSeries>
#include <QPlainTextEdit>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QPushButton>
#include <QScatterSeries>
#include <QTabWidget>
#include <QTest>
#include <QToolTip>
#include <QValueAxis>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "DataFormFixture.h"
#include "DataFormUnit.h"
#include "DiaryTestFiles.h"
#include "PointsChartView.h"
#include "Printouts.h"
#include "QtText.h"

namespace {

const bool g_localeFixed = [] {
    setenv("LC_ALL", "en_US.UTF-8", 1);
    return true;
}();

// Wednesday 13 March 2024, 6:00pm.
const TDateTime kNow = 45364.75;

struct Entry {
    std::string label;
    std::string points;  // empty: no "Points"
    std::string comments = "";
};

using Points = std::vector<QPointF>;

Points PointsOf(const QXYSeries* series)
{
    const QList<QPointF> list = series->points();
    return Points(list.begin(), list.end());
}

// What a PDF file says of itself and its text, page by page, from poppler's tools.
struct PdfContents {
    QString info;
    QStringList pages;
};

PdfContents ReadPdf(const QString& path)
{
    PdfContents pdf;
    QProcess info;
    info.start(QStringLiteral("pdfinfo"), {path});
    if (!info.waitForFinished(60000) || info.exitCode() != 0)
        return pdf;
    pdf.info = QString::fromUtf8(info.readAllStandardOutput());
    QProcess text;
    text.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
    if (!text.waitForFinished(60000) || text.exitCode() != 0)
        return pdf;
    pdf.pages = QString::fromUtf8(text.readAllStandardOutput()).split(QLatin1Char('\f'));
    // pdftotext ends every page, the last one too, with a form feed.
    if (!pdf.pages.isEmpty() && pdf.pages.back().trimmed().isEmpty())
        pdf.pages.removeLast();
    return pdf;
}

QString InfoLine(const PdfContents& pdf, const QString& name)
{
    for (const QString& line : pdf.info.split(QLatin1Char('\n')))
        if (line.startsWith(name + QLatin1Char(':')))
            return line.mid(name.size() + 1).trimmed();
    return QString();
}

class ChartPrintingTest : public DataFormFixture {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(g_localeFixed);
        DataFormFixture::SetUp();
        SetNowOverride(kNow);
        form->ClockNow = kNow;
        form->BindTreeLists();
        form->resize(900, 650);
        form->show();
        form->PageControl->setCurrentWidget(form->TabSheet2);
        QApplication::processEvents();
        chart = form->ChartStats;
    }

    // Loads a log of the entries, given oldest first.
    void LoadLog(const std::vector<Entry>& oldestFirst)
    {
        testfiles::LogFile log;
        for (auto it = oldestFirst.rbegin(); it != oldestFirst.rend(); ++it) {
            testfiles::Props props = {{"Label", it->label}, {"Date", "45364.5"},
                                      {"HumanDate", "Wednesday March 13, 2024 at 12:00pm"}};
            if (!it->points.empty())
                props.emplace_back("Points", it->points);
            if (!it->comments.empty())
                props.emplace_back("Comments", it->comments);
            log.Entry(props);
        }
        const std::string path = dir.file("chart.logxml");
        log.Write(path);
        ASSERT_TRUE(form->LoadLogFile(path, true));
        QApplication::processEvents();
    }

    // Runs the action; its preview prints to a PDF file as its print button
    // would, and is closed. Returns the file's contents.
    PdfContents PrintThrough(QAction* action, QString* title = nullptr)
    {
        const QString pdf = QString::fromStdString(dir.file("printout.pdf"));
        QFile::remove(pdf);
        prompts.onDialog = [&](QDialog* dialog) {
            auto* preview = qobject_cast<QPrintPreviewDialog*>(dialog);
            if (!preview)
                return int(QDialog::Rejected);
            if (title)
                *title = preview->windowTitle();
            QPrinter* printer = preview->printer();
            printer->setOutputFormat(QPrinter::PdfFormat);
            printer->setOutputFileName(pdf);
            emit preview->paintRequested(printer);
            return int(QDialog::Rejected);
        };
        const int shown = prompts.dialogsShown;
        action->trigger();
        EXPECT_EQ(prompts.dialogsShown, shown + 1);
        prompts.onDialog = nullptr;
        EXPECT_TRUE(QFile::exists(pdf));
        return ReadPdf(pdf);
    }

    PointsChartView* chart = nullptr;
};

TEST_F(ChartPrintingTest, TheChartShowsTheRunningTotalAfterEveryStatisticsUpdate)
{
    LoadLog({{"Walk", "10"}, {"Cinema", "-30"}, {"Nothing", "0"}, {"Run", "50"}});
    EXPECT_EQ(PointsOf(chart->PointSeries), (Points{{1, 10}, {2, -20}, {4, 30}}));
    EXPECT_EQ(PointsOf(chart->BlueMarkers), (Points{{1, 10}, {4, 30}}));
    EXPECT_EQ(PointsOf(chart->RedMarkers), (Points{{2, -20}}));
    EXPECT_EQ(chart->BlueMarkers->color(), QColor(0, 0, 255));
    EXPECT_EQ(chart->RedMarkers->color(), QColor(255, 0, 0));
    EXPECT_EQ(chart->BlueMarkers->markerShape(), QScatterSeries::MarkerShapeRectangle);
    EXPECT_EQ(chart->PointSeries->pen().color(), QColor(128, 128, 128));
    EXPECT_DOUBLE_EQ(chart->LeftAxis->min(), -24.0);
    EXPECT_DOUBLE_EQ(chart->LeftAxis->max(), 36.0);
    EXPECT_DOUBLE_EQ(chart->BottomAxis->min(), 0.0);
    EXPECT_DOUBLE_EQ(chart->BottomAxis->max(), 5.5);
    EXPECT_EQ(chart->chart()->title(), QStringLiteral("Points Accumulated Over Time"));
    EXPECT_FALSE(chart->chart()->legend()->isVisible());
    EXPECT_TRUE(chart->renderHints().testFlag(QPainter::Antialiasing));
    EXPECT_EQ(chart->rubberBand(), QChartView::RectangleRubberBand);

    // The next change redraws it: an entry added and the statistics updated.
    auto* node = new HNodeT(&form->MainTree);
    node->properties.SetString("TypeStr", "LogEntry");
    node->properties.SetString("Label", "Swim");
    node->properties.SetString("Points", "-5");
    form->ByDateNode->PrependChild(node);
    form->UpdateStatistics();
    EXPECT_EQ(PointsOf(chart->RedMarkers), (Points{{2, -20}, {5, 25}}));
    EXPECT_DOUBLE_EQ(chart->BottomAxis->max(), 6.6);

    // An empty log: no points, and 0 stays in view on a left axis of 0 to 1.
    LoadLog({});
    EXPECT_TRUE(chart->PointSeries->points().isEmpty());
    EXPECT_TRUE(chart->BlueMarkers->points().isEmpty());
    EXPECT_DOUBLE_EQ(chart->LeftAxis->min(), 0.0);
    EXPECT_DOUBLE_EQ(chart->LeftAxis->max(), 1.0);
    EXPECT_DOUBLE_EQ(chart->BottomAxis->max(), 1.1);
}

TEST_F(ChartPrintingTest, RestingTheMouseOnAPointShowsItsTip)
{
    LoadLog({{"Walk", "10"}, {"Cinema", "-30", std::string(250, 'x')}, {"Run", "50"}});
    const std::vector<ChartPointT>& points = chart->Points();
    ASSERT_EQ(points.size(), 3u);
    const QPoint second = chart->ViewportPositionOf(points[1]);
    EXPECT_EQ(chart->TipTextAt(second),
              QString::fromStdString("Cinema\n-30 points\nWednesday March 13, 2024 at 12:00pm\n" + std::string(100, 'x') +
                                     "..."));
    EXPECT_EQ(chart->TipTextAt(second + QPoint(3, -3)), chart->TipTextAt(second));
    EXPECT_EQ(chart->TipTextAt(second + QPoint(20, 0)), QString());

    // At once, as the mouse moves there.
    QTest::mouseMove(chart->viewport(), chart->ViewportPositionOf(points[0]));
    QApplication::processEvents();
    EXPECT_TRUE(QToolTip::isVisible());
    EXPECT_TRUE(QToolTip::text().contains(QStringLiteral("Walk"))) << QToolTip::text().toStdString();
    QTest::mouseMove(chart->viewport(), chart->ViewportPositionOf(points[0]) + QPoint(30, 30));
    EXPECT_TRUE(QTest::qWaitFor([] { return !QToolTip::isVisible(); }, 5000));

    // The entries go (a log is being replaced): no tip reads them.
    form->ForgetLogNodes();
    EXPECT_EQ(chart->TipTextAt(second), QString());
}

// More points than pixels: a few per pixel column are drawn, every point
// keeps its tip, and zooming in draws all of those in view.
TEST_F(ChartPrintingTest, ALongLogDrawsFewerPointsAndZoomsInAndBack)
{
    std::vector<Entry> entries;
    for (int i = 1; i <= 5000; ++i)
        entries.push_back({"Entry " + std::to_string(i), i % 4 == 0 ? "-7" : "5"});
    LoadLog(entries);
    const std::vector<ChartPointT>& points = chart->Points();
    ASSERT_EQ(points.size(), 5000u);
    const int width = static_cast<int>(chart->chart()->plotArea().width());
    EXPECT_LE(chart->PointSeries->count(), 4 * width + 2);
    EXPECT_LE(chart->BlueMarkers->count() + chart->RedMarkers->count(), 4 * width);
    // The last point, and one the markers leave out, still have their tips.
    EXPECT_TRUE(chart->TipTextAt(chart->ViewportPositionOf(points.back())).startsWith(QStringLiteral("Entry 5000\n")));
    EXPECT_FALSE(chart->TipTextAt(chart->ViewportPositionOf(points[2502])).isEmpty());

    // A drag from left to right zooms into its rectangle.
    const QRectF plot = chart->chart()->plotArea();
    const QPoint from = chart->mapFromScene(chart->chart()->mapToScene(plot.topLeft() + QPointF(plot.width() / 2, 1)));
    const QPoint to = from + QPoint(5, static_cast<int>(plot.height()) - 2);
    QTest::mousePress(chart->viewport(), Qt::LeftButton, Qt::NoModifier, from);
    QTest::mouseMove(chart->viewport(), to);
    QTest::mouseRelease(chart->viewport(), Qt::LeftButton, Qt::NoModifier, to);
    QApplication::processEvents();
    const double shownFrom = chart->BottomAxis->min();
    const double shownTo = chart->BottomAxis->max();
    EXPECT_GT(shownFrom, 2000.0);
    EXPECT_LT(shownTo - shownFrom, 100.0);
    int inView = 0;
    for (const ChartPointT& p : points)
        inView += p.x >= shownFrom && p.x <= shownTo;
    EXPECT_EQ(chart->BlueMarkers->count() + chart->RedMarkers->count(), inView);
    const ChartPointT& zoomed = points[static_cast<std::size_t>(shownFrom) + 1];
    EXPECT_EQ(chart->TipTextAt(chart->ViewportPositionOf(zoomed)).section(QLatin1Char('\n'), 0, 0),
              QStringLiteral("Entry %1").arg(zoomed.x));

    // A right click shows all again.
    QTest::mouseClick(chart->viewport(), Qt::RightButton, Qt::NoModifier, from);
    QApplication::processEvents();
    EXPECT_DOUBLE_EQ(chart->BottomAxis->min(), 0.0);
    EXPECT_DOUBLE_EQ(chart->BottomAxis->max(), 5001 * 1.1);
    EXPECT_LE(chart->PointSeries->count(), 4 * width + 2);
}

TEST_F(ChartPrintingTest, ThePrintActionsAreEnabledAndThePrintStatsButtonFollowsItsAction)
{
    for (QAction* a : {form->ActionPrintLog, form->ActionPrintSummaryStats, form->ActionPrintChart,
                       form->ActionCopyTChartImageToClipboard})
        EXPECT_TRUE(a->isEnabled()) << a->objectName().toStdString();
    EXPECT_TRUE(form->BitBtn1->isEnabled());
    QString title;
    prompts.onDialog = [&](QDialog* dialog) {
        title = dialog->windowTitle();
        return int(QDialog::Rejected);
    };
    form->BitBtn1->click();
    EXPECT_EQ(prompts.dialogsShown, 1);
    EXPECT_EQ(title, QStringLiteral("Print Summary Statistics"));
}

// With no printer the preview still opens, shows its pages and prints to a
// PDF file (the machines the tests run on have no printer).
TEST_F(ChartPrintingTest, ThePreviewOpensAndShowsItsPagesWithoutAPrinter)
{
    LoadLog({{"Walk", "10"}});
    int pages = -1;
    prompts.onDialog = [&](QDialog* dialog) {
        dialog->show();
        QApplication::processEvents();
        if (auto* widget = dialog->findChild<QPrintPreviewWidget*>())
            pages = widget->pageCount();
        dialog->reject();
        return int(QDialog::Rejected);
    };
    form->ActionPrintSummaryStats->trigger();
    EXPECT_EQ(pages, 1);
}

TEST_F(ChartPrintingTest, TheLogPrintsAsATableWithHeaderAndPageNumbersOnEveryPage)
{
    std::vector<Entry> entries;
    for (int i = 1; i <= 150; ++i)
        entries.push_back({"Entry " + std::to_string(i), std::to_string(i),
                           i == 75 ? "A long comment " + std::string(400, 'w') : ""});
    LoadLog(entries);
    QString title;
    const PdfContents pdf = PrintThrough(form->ActionPrintLog, &title);
    EXPECT_EQ(title, QStringLiteral("Diary Log"));
    EXPECT_EQ(InfoLine(pdf, QStringLiteral("Title")), QStringLiteral("Diary Log Printout"));
    EXPECT_TRUE(InfoLine(pdf, QStringLiteral("Page size")).contains(QStringLiteral("letter")))
        << InfoLine(pdf, QStringLiteral("Page size")).toStdString();
    const int pages = pdf.pages.size();
    ASSERT_GE(pages, 2);
    EXPECT_EQ(InfoLine(pdf, QStringLiteral("Pages")).toInt(), pages);
    for (int i = 0; i < pages; ++i) {
        SCOPED_TRACE(i);
        const QString& page = pdf.pages[i];
        EXPECT_TRUE(page.contains(QStringLiteral("Diary Log Printout")));
        EXPECT_TRUE(page.contains(QStringLiteral("Page %1 of %2").arg(i + 1).arg(pages)));
        // The column headers atop every page.
        EXPECT_TRUE(page.contains(QStringLiteral("Category")));
        EXPECT_TRUE(page.contains(QStringLiteral("Points")));
    }
    // Every row, newest first.
    const QString all = pdf.pages.join(QString());
    for (const char* label : {"Entry 150", "Entry 75", "Entry 1 "})
        EXPECT_TRUE(all.contains(QString::fromLatin1(label))) << label;
    EXPECT_LT(all.indexOf(QStringLiteral("Entry 150")), all.indexOf(QStringLiteral("Entry 149")));
}

// The pages chosen in the print dialog are printed, numbered among all; a
// file that cannot be written is reported.
TEST_F(ChartPrintingTest, ChosenPagesArePrintedAndAFailedPrintIsReported)
{
    std::vector<Entry> entries;
    for (int i = 1; i <= 200; ++i)
        entries.push_back({"Entry " + std::to_string(i), "1"});
    LoadLog(entries);
    const QString pdf = QString::fromStdString(dir.file("pages.pdf"));
    // Under a regular file: no one can write there, root neither.
    testenv::WriteFile(dir.file("plain.txt"), "x");
    const QString unwritable = QString::fromStdString(dir.file("plain.txt") + "/log.pdf");
    prompts.onDialog = [&](QDialog* dialog) {
        auto* preview = qobject_cast<QPrintPreviewDialog*>(dialog);
        QPrinter* printer = preview->printer();
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setOutputFileName(pdf);
        printer->setPrintRange(QPrinter::PageRange);
        printer->setFromTo(2, 3);
        emit preview->paintRequested(printer);
        printer->setOutputFileName(unwritable);
        emit preview->paintRequested(printer);
        return int(QDialog::Rejected);
    };
    form->ActionPrintLog->trigger();
    const PdfContents printed = ReadPdf(pdf);
    ASSERT_EQ(printed.pages.size(), 2);
    EXPECT_TRUE(printed.pages[0].contains(QRegularExpression(QStringLiteral("Page 2 of [3-9]"))));
    EXPECT_TRUE(printed.pages[1].contains(QRegularExpression(QStringLiteral("Page 3 of [3-9]"))));
    EXPECT_EQ(prompts.messages, std::vector<std::string>{"Could not print to " + unwritable.toStdString()});
}

TEST_F(ChartPrintingTest, TheStatisticsPrintoutHoldsTheStatisticsText)
{
    LoadLog({{"Walk", "120"}, {"Cinema", "-20"}});
    const PdfContents pdf = PrintThrough(form->ActionPrintSummaryStats);
    EXPECT_EQ(InfoLine(pdf, QStringLiteral("Title")), QStringLiteral("Summary Stats"));
    EXPECT_EQ(InfoLine(pdf, QStringLiteral("Creator")), QStringLiteral("GX"));
    EXPECT_TRUE(InfoLine(pdf, QStringLiteral("Page size")).contains(QStringLiteral("letter")));
    ASSERT_EQ(pdf.pages.size(), 1);
    // Line by line as the "My Stats" page shows it.
    const QStringList lines = form->MemoStats->toPlainText().split(QLatin1Char('\n'));
    ASSERT_GE(lines.size(), 17);
    for (const QString& line : lines) {
        const QStringList words = line.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
        if (words.isEmpty())
            continue;
        QString pattern;
        for (const QString& w : words)
            pattern += QRegularExpression::escape(w) + QStringLiteral("\\s+");
        pattern.chop(3);
        EXPECT_TRUE(pdf.pages[0].contains(QRegularExpression(pattern))) << line.toStdString();
    }
}

TEST_F(ChartPrintingTest, TheChartPrintsOnOnePage)
{
    LoadLog({{"Walk", "1000"}, {"Cinema", "-300"}});
    const QSize before = chart->size();
    const PdfContents pdf = PrintThrough(form->ActionPrintChart);
    ASSERT_EQ(pdf.pages.size(), 1);
    EXPECT_TRUE(pdf.pages[0].contains(QStringLiteral("Points Accumulated Over Time")));
    EXPECT_TRUE(pdf.pages[0].contains(QStringLiteral("1,200")));
    // The chart on the screen is as it was.
    EXPECT_EQ(chart->size(), before);
    EXPECT_EQ(chart->chart()->size(), QSizeF(chart->viewport()->size()));
}

TEST_F(ChartPrintingTest, TheChartImageOfItsOnScreenSizeGoesToTheClipboard)
{
    LoadLog({{"Walk", "10"}, {"Cinema", "-30"}});
    QGuiApplication::clipboard()->clear();
    form->ActionCopyTChartImageToClipboard->trigger();
    const QImage image = QGuiApplication::clipboard()->image();
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), chart->size() * chart->devicePixelRatio());
    // The markers are in the picture.
    const QPoint blue = chart->ViewportPositionOf(chart->Points()[0]) + chart->viewport()->pos();
    EXPECT_EQ(image.pixelColor(blue), QColor(0, 0, 255));
}

// The table of a list: its visible columns, every row and the groups.
TEST_F(ChartPrintingTest, TheLogListAsATable)
{
    LoadLog({{"Walk", "10", "cold"}, {"Cinema", "-30"}});
    const PrintTableT table = TableOfTreeView(*form->cxvtlLog);
    EXPECT_EQ(table.headers, QStringList({"Category", "Comments", "Date", "Points"}));
    EXPECT_EQ(table.headers.size(), static_cast<int>(table.widths.size()));
    ASSERT_EQ(table.rows.size(), 3u);
    EXPECT_TRUE(table.rows[0].spanned);
    EXPECT_EQ(table.rows[0].depth, 0);
    EXPECT_EQ(table.rows[0].cells.value(0).trimmed(), QStringLiteral("By Date"));
    EXPECT_EQ(table.rows[1].depth, 1);
    EXPECT_EQ(table.rows[1].cells.value(0).trimmed(), QStringLiteral("Cinema"));
    EXPECT_EQ(table.rows[1].cells.value(3), QStringLiteral("-30"));
    EXPECT_EQ(table.rows[2].cells.value(1), QStringLiteral("cold"));
    EXPECT_EQ(table.alignments[3] & Qt::AlignHorizontal_Mask, Qt::AlignRight);
    EXPECT_EQ(PageFooterText(2, 5), QStringLiteral("Page 2 of 5"));
}

}  // namespace
