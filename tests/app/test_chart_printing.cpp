// The chart of the running total on the main window and the four output
// actions: each print path is run through its action and its preview, and
// printed to a PDF file whose pages and text are then read back.
#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QChart>
#include <QClipboard>
#include <QFile>
#include <QImage>
#include <QLegend>
#include <QLineSeries>
#include <QPageSetupDialog>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QPushButton>
#include <QGraphicsTextItem>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QLabel>
#include <QMenuBar>
#include <QScreen>
#include <QValueAxis>
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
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
    // None of the machine's print queues: their paper would stand in for the
    // one the printouts begin on.
    setenv("CUPS_SERVER", "/nonexistent/cups.sock", 1);
    return true;
}();

// Wednesday 13 March 2024, 6:00pm.
const TDateTime kNow = 45364.75;

struct Entry {
    std::string label;
    std::string points;  // empty: no "Points"
    std::string comments = "";
    std::string humanDate = "Wednesday March 13, 2024 at 12:00pm";
};

using Points = std::vector<QPointF>;

const QColor kBlue(0, 0, 255);
const QColor kRed(255, 0, 0);

// The colour of a widget's picture under the middle of one of its pixels,
// on a screen of more pixels than its size says too.
QColor ColourAt(const QImage& image, const QPoint& pos)
{
    const qreal ratio = image.devicePixelRatio();
    return image.pixelColor(static_cast<int>((pos.x() + 0.5) * ratio), static_cast<int>((pos.y() + 0.5) * ratio));
}

Points PointsOf(const QXYSeries* series)
{
    const QList<QPointF> list = series->points();
    return Points(list.begin(), list.end());
}

// A drag from one viewport position to another on the chart, as the mouse makes it.
void Drag(PointsChartView& chart, const QPoint& from, const QPoint& to)
{
    QTest::mousePress(chart.viewport(), Qt::LeftButton, Qt::NoModifier, from);
    QTest::mouseMove(chart.viewport(), to);
    QTest::mouseRelease(chart.viewport(), Qt::LeftButton, Qt::NoModifier, to);
}

// What a PDF file says of itself and its text, page by page, from poppler's tools.
struct PdfContents {
    QString path;
    QString info;
    QStringList pages;
};

PdfContents ReadPdf(const QString& path)
{
    PdfContents pdf;
    pdf.path = path;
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

// The paper of a PDF file's first page, in points.
QSizeF PaperOf(const PdfContents& pdf)
{
    const QStringList size = InfoLine(pdf, QStringLiteral("Page size")).split(QLatin1Char(' '));
    return size.size() >= 3 ? QSizeF(size[0].toDouble(), size[2].toDouble()) : QSizeF();
}

QSizeF PaperOf(const QPageLayout& layout)
{
    return layout.fullRect(QPageLayout::Point).size();
}

// What a person does in a preview: a page setup, then its Print button and
// the print dialog.
struct PrintSteps {
    // Chosen in the preview's page setup.
    std::optional<QPageLayout> pageSetup;
    // What the print dialog puts in force on the printer as it closes: Qt's
    // does so with a print queue's own paper, whatever the printer had.
    std::optional<QPageSize> dialogPaper;
    // The paper was chosen in the print dialog's properties (a dialog of its
    // own, confirmed).
    bool paperChosenInDialog = false;
};

// A dialog opened past the program's prompts would wait for a person: it is
// answered as the prompts would answer it, and its class is noted.
class StrayDialogs {
public:
    explicit StrayDialogs(std::function<int(QDialog*)> answer) : Answer(std::move(answer))
    {
        Timer.setInterval(50);
        QObject::connect(&Timer, &QTimer::timeout, [this] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            classes.push_back(dialog->metaObject()->className());
            dialog->done(Answer(dialog));
        });
        Timer.start();
    }

    std::vector<std::string> classes;

private:
    std::function<int(QDialog*)> Answer;
    QTimer Timer;
};

void Settle()
{
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
}

// What a preview showed before it printed.
struct Previewed {
    int pages = 0;
    QPageLayout layout;
};

class ChartPrintingTest : public DataFormFixture {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(g_localeFixed);
        DataFormFixture::SetUp();
        ASSERT_NO_FATAL_FAILURE(ShowMainWindow());
        form->PageControl->setCurrentWidget(form->TabSheet2);
        QApplication::processEvents();
    }

    // The main window shown at the tests' size, on the page it opens on.
    void ShowMainWindow()
    {
        SetNowOverride(kNow);
        form->ClockNow = kNow;
        form->BindTreeLists();
        const QSize asked(900, 650);
        form->resize(asked);
        form->show();
        QApplication::processEvents();
        chart = form->ChartStats;
        ASSERT_TRUE(HasSizeAsked(asked));
    }

    // The main window is the size asked, or its least size where that is
    // larger. It shrinks to fit its screen: the screen the tests run on must
    // have room for every size they ask, else a case would run at another
    // size unnoticed.
    testing::AssertionResult HasSizeAsked(const QSize& asked) const
    {
        const QSize least = form->minimumSize();
        if (form->size() == asked.expandedTo(least))
            return testing::AssertionSuccess();
        return testing::AssertionFailure() << "asked " << asked.width() << "x" << asked.height() << ", least "
                                           << least.width() << "x" << least.height() << ", the window is "
                                           << form->width() << "x" << form->height();
    }

    // The main window made anew and shown: "My Charts" has never shown.
    void MakeMainWindowAnew()
    {
        chart = nullptr;
        forms.reset();
        ResetProcessOnceFlags();
        forms = MakeForms(dir.file("anew" + std::to_string(++renewals)), appFolder, configFolder);
        form = &forms->Main();
        ASSERT_NO_FATAL_FAILURE(ShowMainWindow());
    }

    // Loads a log of the entries, given oldest first.
    void LoadLog(const std::vector<Entry>& oldestFirst)
    {
        testfiles::LogFile log;
        for (auto it = oldestFirst.rbegin(); it != oldestFirst.rend(); ++it) {
            testfiles::Props props = {{"Label", it->label}, {"Date", "45364.5"}, {"HumanDate", it->humanDate}};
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

    // Runs the action and, in its preview, the steps; the print dialog sends
    // the printout to a PDF file. Returns the file's contents.
    PdfContents PrintThrough(QAction* action, const PrintSteps& steps = {}, Previewed* previewed = nullptr,
                             QString* title = nullptr)
    {
        const QString pdf = QString::fromStdString(dir.file("printout.pdf"));
        QFile::remove(pdf);
        const auto answerPrinterDialog = [&](QDialog* dialog) {
            if (auto* setup = qobject_cast<QPageSetupDialog*>(dialog)) {
                if (!steps.pageSetup)
                    return int(QDialog::Rejected);
                setup->printer()->setPageLayout(*steps.pageSetup);
                return int(QDialog::Accepted);
            }
            auto* print = qobject_cast<QPrintDialog*>(dialog);
            if (!print)
                return int(QDialog::Rejected);
            QPrinter* printer = print->printer();
            printer->setOutputFormat(QPrinter::PdfFormat);
            printer->setOutputFileName(pdf);
            if (steps.dialogPaper)
                printer->setPageSize(*steps.dialogPaper);
            if (steps.paperChosenInDialog)
                (new QDialog(print))->setResult(QDialog::Accepted);
            return int(QDialog::Accepted);
        };
        StrayDialogs strays(answerPrinterDialog);
        int previews = 0;
        prompts.onDialog = [&](QDialog* dialog) {
            auto* preview = qobject_cast<QPrintPreviewDialog*>(dialog);
            if (!preview)
                return answerPrinterDialog(dialog);
            ++previews;
            if (title)
                *title = preview->windowTitle();
            // Shown, it lays its pages out.
            preview->show();
            QApplication::processEvents();
            QAction* pageSetup = PrintPreviewButton(*preview, "Page setup");
            QAction* print = PrintPreviewButton(*preview, "Print");
            EXPECT_TRUE(pageSetup && print);
            if (steps.pageSetup && pageSetup)
                pageSetup->trigger();
            if (previewed) {
                const auto* pages = preview->findChild<QPrintPreviewWidget*>();
                previewed->pages = pages ? pages->pageCount() : 0;
                previewed->layout = preview->printer()->pageLayout();
            }
            if (print)
                print->trigger();
            preview->hide();
            return int(QDialog::Rejected);
        };
        action->trigger();
        prompts.onDialog = nullptr;
        EXPECT_EQ(previews, 1);
        EXPECT_EQ(strays.classes, std::vector<std::string>{});
        EXPECT_TRUE(QFile::exists(pdf));
        return ReadPdf(pdf);
    }

    // The colour on the screen in the middle of each point's marker.
    std::vector<QColor> MarkerColours()
    {
        const QImage image = chart->ChartImage();
        std::vector<QColor> colours;
        for (const ChartPointT& p : chart->Points())
            colours.push_back(ColourAt(image, chart->ViewportPositionOf(p) + chart->viewport()->pos()));
        return colours;
    }

    PointsChartView* chart = nullptr;
    int renewals = 0;
};

TEST_F(ChartPrintingTest, TheChartShowsTheRunningTotalAfterEveryStatisticsUpdate)
{
    LoadLog({{"Walk", "10"}, {"Cinema", "-30"}, {"Nothing", "0"}, {"Run", "50"}});
    EXPECT_EQ(PointsOf(chart->PointSeries), (Points{{1, 10}, {2, -20}, {4, 30}}));
    EXPECT_EQ(chart->DrawnMarkers(), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(MarkerColours(), (std::vector<QColor>{kBlue, kRed, kBlue}));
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
    EXPECT_EQ(PointsOf(chart->PointSeries), (Points{{1, 10}, {2, -20}, {4, 30}, {5, 25}}));
    EXPECT_EQ(MarkerColours(), (std::vector<QColor>{kBlue, kRed, kBlue, kRed}));
    EXPECT_DOUBLE_EQ(chart->BottomAxis->max(), 6.6);

    // An empty log: no points, and 0 stays in view on a left axis of 0 to 1.
    LoadLog({});
    EXPECT_TRUE(chart->PointSeries->points().isEmpty());
    EXPECT_TRUE(chart->DrawnMarkers().empty());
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

    // At once, as the mouse moves there, and still after a rest.
    const QLabel* tip = chart->TipLabel();
    const QPoint first = chart->ViewportPositionOf(points[0]);
    QTest::mouseMove(chart->viewport(), first);
    QApplication::processEvents();
    EXPECT_TRUE(tip->isVisible());
    EXPECT_EQ(tip->text(), QStringLiteral("Walk\n10 points\nWednesday March 13, 2024 at 12:00pm"));
    QElapsedTimer rest;
    rest.start();
    QTest::qWait(2000);
    // The tip goes after nine seconds: a machine so busy that the rest took
    // that long says nothing about whether it stayed.
    if (rest.elapsed() < 8000) {
        EXPECT_TRUE(tip->isVisible());
        EXPECT_TRUE(tip->text().startsWith(QStringLiteral("Walk\n")));
    }
    // Another marker, another tip; off the markers, none.
    QTest::mouseMove(chart->viewport(), second);
    EXPECT_TRUE(QTest::qWaitFor([tip] { return tip->text().startsWith(QStringLiteral("Cinema\n")); }, 60000));
    EXPECT_TRUE(tip->isVisible());
    QTest::mouseMove(chart->viewport(), first + QPoint(30, 30));
    EXPECT_TRUE(QTest::qWaitFor([tip] { return !tip->isVisible(); }, 60000));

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
    EXPECT_LT(chart->DrawnMarkers().size(), points.size());
    // The last point, and one the markers leave out, still have their tips.
    EXPECT_TRUE(chart->TipTextAt(chart->ViewportPositionOf(points.back())).startsWith(QStringLiteral("Entry 5000\n")));
    EXPECT_FALSE(chart->TipTextAt(chart->ViewportPositionOf(points[2502])).isEmpty());

    // A drag from left to right zooms into its rectangle.
    const QRectF plot = chart->chart()->plotArea();
    const QPoint from = chart->mapFromScene(chart->chart()->mapToScene(plot.topLeft() + QPointF(plot.width() / 2, 1)));
    const QPoint to = from + QPoint(5, static_cast<int>(plot.height()) - 2);
    Drag(*chart, from, to);
    QApplication::processEvents();
    const double shownFrom = chart->BottomAxis->min();
    const double shownTo = chart->BottomAxis->max();
    EXPECT_GT(shownFrom, 2000.0);
    EXPECT_LT(shownTo - shownFrom, 100.0);
    const std::vector<int> drawn = chart->DrawnMarkers();
    for (std::size_t i = 0; i < points.size(); ++i)
        if (points[i].x >= shownFrom && points[i].x <= shownTo) {
            EXPECT_TRUE(std::binary_search(drawn.begin(), drawn.end(), static_cast<int>(i))) << i;
        }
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

// Every part of the tip on a line of its own, whatever its length; only a
// line wider than the screen wraps, at the screen's width.
TEST_F(ChartPrintingTest, TheTipNeverWrapsItsOwnLines)
{
    const std::string wide(1000, 'w');
    LoadLog({{"Went for a long walk by the river with the dog (3 miles)", "10", "", "Monday January 03, 2000 at 10:20am"},
             {wide, "5"}});
    const QLabel* tip = chart->TipLabel();
    QTest::mouseMove(chart->viewport(), chart->ViewportPositionOf(chart->Points()[0]));
    ASSERT_TRUE(QTest::qWaitFor([tip] { return tip->isVisible(); }, 60000));
    const QStringList lines = tip->text().split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[2], QStringLiteral("Monday January 03, 2000 at 10:20am"));
    const QFontMetrics metrics(tip->font());
    for (const QString& line : lines)
        EXPECT_GE(tip->contentsRect().width(), metrics.horizontalAdvance(line)) << line.toStdString();
    EXPECT_LT(tip->contentsRect().height(), 4 * metrics.lineSpacing());

    QTest::mouseMove(chart->viewport(), chart->ViewportPositionOf(chart->Points()[1]));
    ASSERT_TRUE(QTest::qWaitFor([tip] { return tip->text().startsWith(QStringLiteral("www")); }, 60000));
    const QRect screen = chart->screen()->availableGeometry();
    EXPECT_LE(tip->width(), screen.width());
    EXPECT_GE(tip->contentsRect().height(), 4 * metrics.lineSpacing());
    // Moved left to fit (a window frame, where the platform adds one, aside).
    EXPECT_LT(tip->x(), chart->viewport()->mapToGlobal(chart->ViewportPositionOf(chart->Points()[1])).x());
}

// Where a point of the plot is on the chart's viewport, given in parts of
// the plot's width and height from its top left corner.
QPoint PlotPartAt(const PointsChartView& chart, double x, double y)
{
    const QRectF plot = chart.chart()->plotArea();
    return chart.mapFromScene(
        chart.chart()->mapToScene(QPointF(plot.left() + plot.width() * x, plot.top() + plot.height() * y)));
}

// The labels an axis shows, read from the picture's items.
QStringList AxisLabelTexts(PointsChartView& chart, Qt::Alignment side)
{
    chart.grab();
    const QRectF plot = chart.chart()->mapRectToScene(chart.chart()->plotArea());
    QList<std::pair<double, QString>> labels;
    for (QGraphicsItem* item : chart.scene()->items()) {
        const auto* text = dynamic_cast<QGraphicsTextItem*>(item);
        if (!text || !text->isVisible() || text->toPlainText().isEmpty())
            continue;
        const QRectF box = text->sceneBoundingRect();
        if (side == Qt::AlignLeft && box.right() <= plot.left() + 1 && box.bottom() > plot.top() - box.height())
            labels.append({-box.center().y(), text->toPlainText()});
        if (side == Qt::AlignBottom && box.top() >= plot.bottom() - 1)
            labels.append({box.center().x(), text->toPlainText()});
    }
    std::sort(labels.begin(), labels.end());
    QStringList texts;
    for (const auto& label : labels)
        texts << label.second;
    return texts;
}

QStringList ExpectedLabels(const QValueAxis* axis)
{
    const double step = axis->tickInterval();
    const int decimals = AxisLabelDecimals(step);
    QStringList texts;
    for (double k = std::ceil(axis->min() / step - 1e-9); k * step <= axis->max() + step * 1e-9; k += 1.0)
        texts << QLocale(QLocale::English, QLocale::UnitedStates).toString(k * step + 0.0, 'f', decimals);
    return texts;
}

// Both axes show three labels or more: every multiple of the axis's step
// within its range, in its number format, and none cut short.
void ExpectWholeAxisLabels(PointsChartView& chart)
{
    for (QValueAxis* axis : {chart.LeftAxis, chart.BottomAxis}) {
        SCOPED_TRACE(axis->objectName().toStdString());
        const QStringList shown = AxisLabelTexts(chart, axis == chart.LeftAxis ? Qt::AlignLeft : Qt::AlignBottom);
        EXPECT_GE(shown.size(), 3);
        EXPECT_EQ(shown, ExpectedLabels(axis));
        EXPECT_FALSE(shown.join(QString()).contains(QStringLiteral("...")));
        EXPECT_FALSE(shown.join(QString()).contains(QChar(0x2026)));
    }
}

// The running total of a long diary, most of its entries earning points.
ChartPointsT LongDiary(int entries, int earningPercent)
{
    ChartPointsT chart;
    unsigned state = 20;
    double total = 0;
    for (int i = 1; i <= entries; ++i) {
        state = state * 1103515245u + 12345u;
        const int roll = static_cast<int>((state >> 8) % 100);
        const int points = roll < earningPercent ? 1 + roll % 30 : -1 - roll % 40;
        total += points;
        chart.points.push_back(ChartPointT{static_cast<double>(i), total, points, nullptr});
        chart.highest = std::max<int64_t>(chart.highest, static_cast<int64_t>(total));
        chart.lowest = std::min<int64_t>(chart.lowest, static_cast<int64_t>(total));
    }
    chart.number = entries + 1;
    return chart;
}

// The entries of a diary's points, oldest first.
std::vector<Entry> EntriesOf(const ChartPointsT& diary)
{
    std::vector<Entry> entries;
    for (const ChartPointT& p : diary.points)
        entries.push_back({"Entry " + std::to_string(static_cast<int>(p.x)), std::to_string(p.points)});
    return entries;
}

// The chart's fonts that many times their size, as a screen of that many
// times the dots per inch shows them.
void ScaleChartFonts(PointsChartView& chart, double scale)
{
    const auto scaled = [scale](QFont font) {
        font.setPointSizeF(font.pointSizeF() * scale);
        return font;
    };
    chart.chart()->setTitleFont(scaled(chart.chart()->titleFont()));
    for (QValueAxis* axis : {chart.LeftAxis, chart.BottomAxis})
        axis->setLabelsFont(scaled(axis->labelsFont()));
}

// Both axes carry labels, every step of their range and each whole, at the
// smallest and the first-start size and larger, zoomed or not, with the
// chart's fonts as they are and half as large again; the plot's left and
// bottom edges are drawn once, by the axes.
TEST_F(ChartPrintingTest, BothAxesCarryTheirLabelsWholeAtEverySizeZoomAndFont)
{
    const ChartPointsT diary = LongDiary(20000, 80);
    LoadLog(EntriesOf(diary));
    ASSERT_EQ(chart->Points().size(), diary.points.size());
    // Where the values are on the screen, a pixel inside the plot at least.
    const auto at = [this](double x, double y) {
        const QRectF plot = chart->chart()->plotArea().adjusted(1, 1, -1, -1);
        const QPointF point = chart->chart()->mapToPosition(QPointF(x, y), chart->PointSeries);
        return chart->mapFromScene(chart->chart()->mapToScene(
            QPointF(std::clamp(point.x(), plot.left(), plot.right()), std::clamp(point.y(), plot.top(), plot.bottom()))));
    };
    // From where to where on the plot: parts of it (and pixels more), or values.
    const auto part = [this](double left, double top, double right, double bottom, QPoint more = QPoint()) {
        return [this, left, top, right, bottom, more] {
            return std::make_pair(PlotPartAt(*chart, left, top), PlotPartAt(*chart, right, bottom) + more);
        };
    };
    struct Zoom {
        const char* what;
        std::function<std::pair<QPoint, QPoint>()> drag;  // none: all shown
    };
    const Zoom zooms[] = {
        {"all", nullptr},
        {"a fifth of the entries, half the totals", part(0.3, 0.2, 0.5, 0.7)},
        // Every left label showed as "..." at 1400 x 900.
        {"entries 10 to 1,000, totals -4,500 to 61,000",
         [&] { return std::make_pair(at(10, 61000), at(1000, -4500)); }},
        {"a strip of entries", part(0.5, 0.05, 0.5, 0.95, QPoint(6, 0))},
        {"a band of totals", part(0.1, 0.5, 0.9, 0.5, QPoint(0, 5))},
    };
    // The smallest the window lets itself be made, the first start's size
    // and larger.
    const QSize sizes[] = {QSize(1, 1), QSize(571, 399 + form->menuBar()->sizeHint().height()), QSize(900, 650),
                           QSize(1200, 850), QSize(1400, 900)};
    for (const double scale : {1.0, 1.5}) {
        ScaleChartFonts(*chart, scale);
        for (const QSize& asked : sizes) {
            form->resize(asked);
            Settle();
            ASSERT_TRUE(HasSizeAsked(asked)) << "fonts x" << scale;
            const QSize size = form->size();
            for (const Zoom& zoom : zooms) {
                SCOPED_TRACE(testing::Message() << size.width() << "x" << size.height() << ", fonts x" << scale << ", "
                                                << zoom.what);
                if (zoom.drag) {
                    const auto [from, to] = zoom.drag();
                    Drag(*chart, from, to);
                    Settle();
                    // Zoomed in: a part of the range of one axis or both.
                    ASSERT_LT((chart->BottomAxis->max() - chart->BottomAxis->min()) *
                                  (chart->LeftAxis->max() - chart->LeftAxis->min()),
                              0.5 * diary.BottomAxisMaximum() * (diary.LeftAxisMaximum() - diary.LeftAxisMinimum()));
                }
                ExpectWholeAxisLabels(*chart);
                EXPECT_TRUE(chart->LeftAxis->isLineVisible());
                EXPECT_TRUE(chart->BottomAxis->isLineVisible());
                EXPECT_EQ(chart->chart()->plotAreaBackgroundPen().style(), Qt::NoPen);
                if (zoom.drag) {
                    QTest::mouseClick(chart->viewport(), Qt::RightButton);
                    Settle();
                }
            }
        }
        ScaleChartFonts(*chart, 1.0 / scale);
    }
}

// The words of a PDF file's first page and their boxes, in points from the
// page's top left corner, from poppler's pdftotext.
struct PdfWord {
    QRectF box;
    QString text;
};

std::vector<PdfWord> PdfWords(const QString& path)
{
    std::vector<PdfWord> words;
    QProcess text;
    text.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), QStringLiteral("-l"), QStringLiteral("1"), path,
                                             QStringLiteral("-")});
    if (!text.waitForFinished(60000) || text.exitCode() != 0)
        return words;
    static const QRegularExpression word(QStringLiteral(
        "<word xMin=\"([-0-9.]+)\" yMin=\"([-0-9.]+)\" xMax=\"([-0-9.]+)\" yMax=\"([-0-9.]+)\">([^<]*)</word>"));
    for (auto it = word.globalMatch(QString::fromUtf8(text.readAllStandardOutput())); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        words.push_back({QRectF(QPointF(m.captured(1).toDouble(), m.captured(2).toDouble()),
                                QPointF(m.captured(3).toDouble(), m.captured(4).toDouble())),
                         m.captured(5).replace(QStringLiteral("&amp;"), QStringLiteral("&"))});
    }
    return words;
}

// The first page of a PDF file as a picture, from poppler's pdftoppm.
QImage PdfPicture(const QString& path, int dpi)
{
    const QString picture = path + QStringLiteral(".picture");
    QProcess render;
    render.start(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QString::number(dpi), QStringLiteral("-png"),
                                              QStringLiteral("-singlefile"), QStringLiteral("-l"), QStringLiteral("1"),
                                              path, picture});
    if (!render.waitForFinished(60000) || render.exitCode() != 0)
        return QImage();
    return QImage(picture + QStringLiteral(".png"));
}

// The axis labels of a printed chart, read from its words: the numbers in
// the lowest row of numbers are the bottom axis's, from left to right; the
// others are the left axis's, from top to bottom.
struct PrintedLabels {
    std::vector<PdfWord> left;
    std::vector<PdfWord> bottom;
};

PrintedLabels PrintedLabelsOf(const std::vector<PdfWord>& words)
{
    static const QRegularExpression number(QStringLiteral("^-?[0-9][0-9,]*(\\.[0-9]+)?$"));
    std::vector<PdfWord> numbers;
    for (const PdfWord& w : words)
        if (number.match(w.text).hasMatch())
            numbers.push_back(w);
    PrintedLabels labels;
    if (numbers.empty())
        return labels;
    const double lowest =
        std::max_element(numbers.begin(), numbers.end(), [](const PdfWord& a, const PdfWord& b) {
            return a.box.top() < b.box.top();
        })->box.top();
    for (const PdfWord& w : numbers)
        (std::abs(w.box.top() - lowest) < 0.5 ? labels.bottom : labels.left).push_back(w);
    std::sort(labels.bottom.begin(), labels.bottom.end(),
              [](const PdfWord& a, const PdfWord& b) { return a.box.left() < b.box.left(); });
    std::sort(labels.left.begin(), labels.left.end(),
              [](const PdfWord& a, const PdfWord& b) { return a.box.top() < b.box.top(); });
    return labels;
}

double LabelValue(const PdfWord& label)
{
    return QString(label.text).remove(QLatin1Char(',')).toDouble();
}

// Three labels or more, each a step from the last (none left out), none
// reaching into the next, and none further from the next than a few times
// its size along the axis: steps as fine as the labels' sizes let them be.
void ExpectAxisLabelsWhole(const std::vector<PdfWord>& labels, Qt::Orientation along, const char* axis)
{
    SCOPED_TRACE(axis);
    QStringList texts;
    for (const PdfWord& label : labels)
        texts << label.text;
    SCOPED_TRACE(texts.join(QLatin1Char(' ')).toStdString());
    ASSERT_GE(labels.size(), 3u);
    const bool across = along == Qt::Horizontal;
    // From left to right the values rise; from top to bottom they fall.
    const double step = across ? LabelValue(labels[1]) - LabelValue(labels[0]) : LabelValue(labels[0]) - LabelValue(labels[1]);
    EXPECT_GT(step, 0.0);
    double size = 0.0;
    for (const PdfWord& label : labels)
        size = std::max(size, across ? label.box.width() : label.box.height());
    for (std::size_t i = 1; i < labels.size(); ++i) {
        const PdfWord& before = labels[i - 1];
        const PdfWord& next = labels[i];
        EXPECT_NEAR(across ? LabelValue(next) - LabelValue(before) : LabelValue(before) - LabelValue(next), step,
                    step * 1e-9);
        EXPECT_LE(across ? before.box.right() : before.box.bottom(), across ? next.box.left() : next.box.top());
        const double apart = across ? next.box.center().x() - before.box.center().x()
                                    : next.box.center().y() - before.box.center().y();
        EXPECT_LE(apart, 5.0 * size);
    }
}

// What a picture of the chart shows, found by colour: the grid's and the
// axes' lines run across a quarter of the picture or more; dark text beside
// the left axis, below the bottom axis and above the plot; the markers.
struct ChartPictureParts {
    int gridColumns = 0;
    int gridRows = 0;
    int leftLabelInk = 0;
    int bottomLabelInk = 0;
    int titleInk = 0;
    int blue = 0;
    int red = 0;
};

bool Grey(const QColor& c, int lowest, int highest)
{
    return std::abs(c.red() - c.green()) <= 8 && std::abs(c.green() - c.blue()) <= 8 && c.red() >= lowest &&
           c.red() <= highest;
}

// The runs of neighbouring lines (columns or rows) in which at least least
// pixels are of a kind, as the index of each run's first line.
std::vector<int> LineRuns(const std::vector<int>& counts, int least)
{
    std::vector<int> runs;
    for (std::size_t i = 0; i < counts.size(); ++i)
        if (counts[i] >= least && (i == 0 || counts[i - 1] < least))
            runs.push_back(static_cast<int>(i));
    return runs;
}

ChartPictureParts PartsOf(const QImage& picture)
{
    ChartPictureParts parts;
    const QImage image = picture.convertToFormat(QImage::Format_RGB32);
    const int width = image.width();
    const int height = image.height();
    // Grid lines grey (169) over the light grey to white of the plot; the
    // axes dark grey (64); text black; all smoothed at their edges, a line
    // between two pixels in both at half its colour.
    std::vector<int> gridInColumn(width), gridInRow(height), axisInColumn(width), axisInRow(height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const QColor c = image.pixelColor(x, y);
            if (Grey(c, 161, 215)) {
                ++gridInColumn[x];
                ++gridInRow[y];
            }
            if (Grey(c, 40, 160)) {
                ++axisInColumn[x];
                ++axisInRow[y];
            }
            parts.blue += c.blue() > 200 && c.red() < 60 && c.green() < 60;
            parts.red += c.red() > 200 && c.green() < 60 && c.blue() < 60;
        }
    const std::vector<int> columns = LineRuns(gridInColumn, height / 4);
    const std::vector<int> rows = LineRuns(gridInRow, width / 4);
    const std::vector<int> axisColumns = LineRuns(axisInColumn, height / 4);
    const std::vector<int> axisRows = LineRuns(axisInRow, width / 4);
    parts.gridColumns = static_cast<int>(columns.size());
    parts.gridRows = static_cast<int>(rows.size());
    if (axisColumns.empty() || axisRows.empty())
        return parts;
    const int axisX = axisColumns.front();
    const int axisY = axisRows.back();
    const int plotTop = rows.empty() ? axisY - height / 4 : rows.front();
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const QColor c = image.pixelColor(x, y);
            if (std::max({c.red(), c.green(), c.blue()}) >= 40)
                continue;
            if (x < axisX - 1 && y >= plotTop - 4 && y < axisY)
                ++parts.leftLabelInk;
            else if (y > axisY + 1)
                ++parts.bottomLabelInk;
            else if (x > axisX + 1 && y < plotTop - 4)
                ++parts.titleInk;
        }
    return parts;
}

std::ostream& operator<<(std::ostream& out, const ChartPictureParts& p)
{
    return out << "grid columns " << p.gridColumns << ", rows " << p.gridRows << "; ink left " << p.leftLabelInk
               << ", bottom " << p.bottomLabelInk << ", title " << p.titleInk << "; blue " << p.blue << ", red " << p.red;
}

// The whole chart: the grid, text beside both axes and above the plot, the
// markers of both colours.
void ExpectWholeChart(const ChartPictureParts& parts, int leastInk)
{
    SCOPED_TRACE(testing::Message() << parts);
    EXPECT_GE(parts.gridColumns, 2);
    EXPECT_GE(parts.gridRows, 2);
    EXPECT_GE(parts.leftLabelInk, leastInk);
    EXPECT_GE(parts.bottomLabelInk, leastInk);
    EXPECT_GE(parts.titleInk, 3 * leastInk);
    EXPECT_GT(parts.blue, 0);
    EXPECT_GT(parts.red, 0);
}

// What the chart on the screen shows, to be the same after a printout.
struct OnScreen {
    double bottomMin, bottomMax, bottomStep, leftMin, leftMax, leftStep;
    QSize size;
    QSizeF chartSize;
    QImage picture;
    QStringList tips;

    bool operator==(const OnScreen&) const = default;
};

// The chart is printed as a screen of the page's size would show it, and
// its picture copied, whether or not "My Charts" was ever shown, whatever
// the window's shape, zoomed or not, and with fonts half as large again:
// the title, both axes with three whole labels or more at the steps their
// sizes allow (none cut short as "...", none left out), the grid and the
// markers. All shown, the printout is the same in every case. The chart on
// the screen is as it was.
TEST_F(ChartPrintingTest, ThePrintedAndCopiedChartIsWholeWhateverTheScreenShowed)
{
    // Long enough that the label steps a chart is given with the points no
    // longer fit once it is laid out for them.
    const ChartPointsT diary = LongDiary(50000, 80);
    LoadLog(EntriesOf(diary));
    const std::string log = dir.file("chart.logxml");
    // The picture copied is whole, and so are the labels the chart shows as
    // it made the picture.
    const auto copyWhole = [this] {
        QGuiApplication::clipboard()->clear();
        form->ActionCopyTChartImageToClipboard->trigger();
        const QImage copied = QGuiApplication::clipboard()->image();
        ExpectWholeChart(PartsOf(copied), 40);
        ExpectWholeAxisLabels(*chart);
        return copied;
    };
    const auto onScreen = [this] {
        OnScreen shown{chart->BottomAxis->min(), chart->BottomAxis->max(), chart->BottomAxis->tickInterval(),
                       chart->LeftAxis->min(),   chart->LeftAxis->max(),   chart->LeftAxis->tickInterval(),
                       chart->size(),            chart->chart()->size(),   chart->grab().toImage(), {}};
        for (std::size_t i = 0; i < chart->Points().size(); i += 997)
            shown.tips << chart->TipTextAt(chart->ViewportPositionOf(chart->Points()[i]));
        return shown;
    };
    enum class Shown { Never, All, Zoomed, ZoomedThenLeft };
    struct Case {
        const char* what;
        Shown shown;
    };
    const Case cases[] = {
        {"never shown", Shown::Never},
        {"shown", Shown::All},
        {"zoomed in", Shown::Zoomed},
        {"zoomed in, then another page", Shown::ZoomedThenLeft},
    };
    struct Window {
        const char* what;
        QSize size;
    };
    const Window windows[] = {
        {"small", QSize(571, 399 + form->menuBar()->sizeHint().height())},
        {"tall and narrow", QSize(571, 1000)},
    };
    for (const double scale : {1.0, 1.5}) {
        std::optional<std::vector<PdfWord>> allShown;
        for (const Window& window : windows)
            for (const Case& c : cases) {
                SCOPED_TRACE(testing::Message() << c.what << ", window " << window.what << ", fonts x" << scale);
                ASSERT_NO_FATAL_FAILURE(MakeMainWindowAnew());
                form->resize(window.size);
                Settle();
                ASSERT_TRUE(form->LoadLogFile(log, true));
                ScaleChartFonts(*chart, scale);
                // Copied as soon as it has its points and fonts, before the
                // event loop turns and fits its label steps to them: the copy
                // itself must, and shows what a copy made later shows.
                std::optional<QImage> copiedAtOnce;
                if (c.shown == Shown::Never) {
                    ASSERT_FALSE(chart->isVisible());
                    const std::pair<double, double> given(chart->BottomAxis->tickInterval(),
                                                          chart->LeftAxis->tickInterval());
                    copiedAtOnce = copyWhole();
                    // Else the case shows nothing of the copy's own fitting.
                    EXPECT_NE(std::make_pair(chart->BottomAxis->tickInterval(), chart->LeftAxis->tickInterval()), given)
                        << "the steps given with the points already fitted";
                }
                Settle();
                if (copiedAtOnce) {
                    ASSERT_FALSE(chart->isVisible());
                    EXPECT_TRUE(copyWhole() == *copiedAtOnce) << "the copy made at once differs from a later one";
                }
                ASSERT_TRUE(HasSizeAsked(window.size));
                if (c.shown != Shown::Never) {
                    form->PageControl->setCurrentWidget(form->TabSheet2);
                    Settle();
                }
                if (c.shown == Shown::Zoomed || c.shown == Shown::ZoomedThenLeft) {
                    Drag(*chart, PlotPartAt(*chart, 0.3, 0.2), PlotPartAt(*chart, 0.5, 0.7));
                    Settle();
                    ASSERT_LT(chart->BottomAxis->max() - chart->BottomAxis->min(), 0.5 * diary.BottomAxisMaximum());
                }
                if (c.shown == Shown::ZoomedThenLeft) {
                    form->PageControl->setCurrentWidget(form->TabSheetActivities);
                    Settle();
                }
                SCOPED_TRACE(testing::Message() << "window " << form->width() << "x" << form->height() << ", chart "
                                                << chart->width() << "x" << chart->height());
                const OnScreen before = onScreen();
                const PdfContents pdf = PrintThrough(form->ActionPrintChart);
                ASSERT_EQ(pdf.pages.size(), 1);
                const std::vector<PdfWord> words = PdfWords(pdf.path);
                QStringList texts;
                for (const PdfWord& w : words)
                    texts << w.text;
                const QString text = texts.join(QLatin1Char(' '));
                EXPECT_TRUE(text.contains(QStringLiteral("Points Accumulated Over Time"))) << text.toStdString();
                EXPECT_FALSE(text.contains(QStringLiteral("..."))) << text.toStdString();
                EXPECT_FALSE(text.contains(QChar(0x2026))) << text.toStdString();
                const PrintedLabels labels = PrintedLabelsOf(words);
                ExpectAxisLabelsWhole(labels.left, Qt::Vertical, "left axis");
                ExpectAxisLabelsWhole(labels.bottom, Qt::Horizontal, "bottom axis");
                ExpectWholeChart(PartsOf(PdfPicture(pdf.path, 192)), 300);
                if (c.shown == Shown::Never || c.shown == Shown::All) {
                    if (!allShown)
                        allShown = words;
                    EXPECT_TRUE(std::equal(words.begin(), words.end(), allShown->begin(), allShown->end(),
                                           [](const PdfWord& a, const PdfWord& b) {
                                               return a.text == b.text && a.box == b.box;
                                           }))
                        << text.toStdString();
                }
                EXPECT_TRUE(onScreen() == before);

                if (c.shown != Shown::Never)
                    copyWhole();
            }
    }
}

// 20,000 entries, four in five earning: the picture is the one every marker
// drawn in entry order gives, mostly blue, and the point found under the
// mouse is the one whose colour shows there.
TEST(PointsChart, ALongDiaryLooksAsEveryMarkerDrawnInOrder)
{
    PointsChartView chart;
    chart.resize(557, 300);
    chart.show();
    const ChartPointsT diary = LongDiary(20000, 80);
    chart.SetPoints(diary, false);
    QApplication::processEvents();
    for (const bool zoomed : {false, true}) {
        SCOPED_TRACE(zoomed ? "zoomed" : "all");
        if (zoomed) {
            const QRectF plot = chart.chart()->plotArea();
            const QPoint from =
                chart.mapFromScene(chart.chart()->mapToScene(plot.topLeft() + QPointF(plot.width() * 0.4, 2)));
            const QPoint to = from + QPoint(static_cast<int>(plot.width() * 0.2), static_cast<int>(plot.height()) - 4);
            Drag(chart, from, to);
            QApplication::processEvents();
            ASSERT_GT(chart.BottomAxis->min(), 1000.0);
        }
        const QImage sampled = chart.ChartImage();
        chart.SetDrawEveryMarker(true);
        const QImage every = chart.ChartImage();
        chart.SetDrawEveryMarker(false);
        ASSERT_EQ(sampled.size(), every.size());
        EXPECT_TRUE(sampled == every);
        if (!zoomed) {
            EXPECT_LT(chart.DrawnMarkers().size(), diary.points.size() / 4);
        }
        int blue = 0;
        int red = 0;
        for (int y = 0; y < sampled.height(); ++y)
            for (int x = 0; x < sampled.width(); ++x) {
                const QColor c = sampled.pixelColor(x, y);
                blue += c == kBlue;
                red += c == kRed;
            }
        EXPECT_GT(red, 0);
        EXPECT_GT(blue, 2 * red);

        const QRect plot = chart.mapFromScene(chart.chart()->mapRectToScene(chart.chart()->plotArea())).boundingRect();
        int found = 0;
        for (int y = plot.top() + 1; y < plot.bottom(); y += 2)
            for (int x = plot.left() + 1; x < plot.right(); x += 3) {
                const int index = chart.PointIndexAt(QPoint(x, y));
                const QColor shown = ColourAt(sampled, QPoint(x, y) + chart.viewport()->pos());
                if (index < 0) {
                    EXPECT_TRUE(shown != kBlue && shown != kRed) << x << "," << y;
                    continue;
                }
                ++found;
                const bool earned = diary.points[static_cast<std::size_t>(index)].points > 0;
                EXPECT_EQ(shown, earned ? kBlue : kRed) << x << "," << y << " point " << index;
            }
        EXPECT_GT(found, 100);
    }
}

// The highest and lowest totals and the number after the last entry, for
// points changed by hand.
void Recount(ChartPointsT& chart)
{
    chart.highest = 0;
    chart.lowest = 0;
    for (const ChartPointT& p : chart.points) {
        chart.highest = std::max<int64_t>(chart.highest, static_cast<int64_t>(p.y));
        chart.lowest = std::min<int64_t>(chart.lowest, static_cast<int64_t>(p.y));
    }
    chart.number = chart.points.empty() ? 1 : static_cast<int>(chart.points.back().x) + 1;
}

// A chart given points added or dropped at the end (or changed anywhere)
// shows what a chart given them afresh shows.
TEST(PointsChart, ChangedPointsShowAsAFreshChartOfThemWould)
{
    PointsChartView kept;
    PointsChartView fresh;
    for (PointsChartView* chart : {&kept, &fresh}) {
        chart->resize(557, 300);
        chart->show();
    }
    ChartPointsT diary = LongDiary(3000, 80);
    kept.SetPoints(diary, false);
    const auto add = [&diary](int points) {
        const double total = diary.points.back().y + points;
        diary.points.push_back(ChartPointT{diary.points.back().x + 1, total, points, nullptr});
    };
    const std::vector<std::pair<const char*, std::function<void()>>> changes = {
        {"one earning entry added", [&] { add(25); }},
        {"one spending entry added", [&] { add(-400); }},
        {"several added past the highest total", [&] {
             for (int i = 0; i < 40; ++i)
                 add(300);
         }},
        {"the newest dropped", [&] { diary.points.pop_back(); }},
        {"the newest three dropped", [&] { diary.points.resize(diary.points.size() - 3); }},
        {"one in the middle deleted", [&] {
             const std::size_t gone = 1500;
             const int points = diary.points[gone].points;
             diary.points.erase(diary.points.begin() + gone);
             for (std::size_t i = gone; i < diary.points.size(); ++i) {
                 diary.points[i].x -= 1;
                 diary.points[i].y -= points;
             }
         }},
        {"all dropped", [&] { diary.points.clear(); }},
        {"a few anew", [&] {
             diary.points = {{1, 10, 10, nullptr}, {2, -5, -15, nullptr}};
         }},
    };
    for (const auto& [what, change] : changes) {
        SCOPED_TRACE(what);
        change();
        Recount(diary);
        kept.SetPoints(diary, false);
        fresh.ForgetEntries();
        fresh.SetPoints(diary, false);
        QApplication::processEvents();
        ASSERT_EQ(kept.Points().size(), diary.points.size());
        EXPECT_TRUE(std::equal(kept.Points().begin(), kept.Points().end(), diary.points.begin(),
                               [](const ChartPointT& a, const ChartPointT& b) { return a.x == b.x && a.y == b.y; }));
        EXPECT_EQ(kept.DrawnMarkers(), fresh.DrawnMarkers());
        EXPECT_TRUE(kept.ChartImage() == fresh.ChartImage());
        for (int x = 100; x < 500; x += 7)
            EXPECT_EQ(kept.PointIndexAt(QPoint(x, 150)), fresh.PointIndexAt(QPoint(x, 150))) << x;
    }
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

// A cell's text breaks between words; a word breaks only where it is wider
// than its column alone, and none of it is lost.
TEST_F(ChartPrintingTest, TableCellsBreakBetweenWords)
{
    QStringList words;
    for (int i = 1; i <= 60; ++i)
        words << QStringLiteral("entry%1").arg(i) << QStringLiteral("walked");
    const QString sentence = words.join(QLatin1Char(' '));
    const QString longWord(400, QLatin1Char('w'));
    PrintTableT table;
    table.headers << QStringLiteral("Label");
    table.widths = {1.0};
    table.alignments = {Qt::AlignLeft};
    table.font = QFont(QStringLiteral("DejaVu Sans"), 10);
    table.rows.push_back({0, false, {sentence}});
    table.rows.push_back({0, false, {longWord}});
    QPrinter printer(QPrinter::HighResolution);
    SetUpPrinter(printer, QStringLiteral("Words"));
    printer.setOutputFormat(QPrinter::PdfFormat);
    const QString path = QString::fromStdString(dir.file("words.pdf"));
    printer.setOutputFileName(path);
    ASSERT_TRUE(PrintTable(&printer, table, QStringLiteral("Header")));
    const PdfContents pdf = ReadPdf(path);
    ASSERT_EQ(pdf.pages.size(), 1);
    const QStringList printed = pdf.pages[0].split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    // The sentence took several lines, every word whole.
    const qsizetype from = printed.indexOf(QStringLiteral("entry1"));
    ASSERT_GE(from, 0);
    EXPECT_EQ(printed.mid(from, words.size()).join(QLatin1Char(' ')).toStdString(), sentence.toStdString());
    const QStringList lines = pdf.pages[0].split(QLatin1Char('\n'));
    EXPECT_FALSE(std::any_of(lines.begin(), lines.end(), [&](const QString& line) {
        return line.contains(QStringLiteral("entry1 ")) && line.contains(QStringLiteral("entry60"));
    }));
    // The long word over lines of its own, all of it.
    const QStringList rest = printed.mid(from + words.size());
    ASSERT_GE(rest.size(), 2);
    EXPECT_EQ(rest.join(QString()).count(QLatin1Char('w')), 400 + QStringLiteral("Page 1 of 1").count(QLatin1Char('w')));
}

TEST_F(ChartPrintingTest, TheLogPrintsAsATableWithHeaderAndPageNumbersOnEveryPage)
{
    std::vector<Entry> entries;
    for (int i = 1; i <= 150; ++i)
        entries.push_back({"Entry " + std::to_string(i), std::to_string(i),
                           i == 75 ? "A long comment " + std::string(400, 'w') : ""});
    LoadLog(entries);
    QString title;
    const PdfContents pdf = PrintThrough(form->ActionPrintLog, {}, nullptr, &title);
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

// The log is laid out for the paper it is printed on, and that is the paper
// and the number of pages its preview showed: the paper of a print queue,
// which the print dialog puts in force as it closes, does not replace the
// preview's unseen; a paper chosen in the print dialog itself does.
TEST_F(ChartPrintingTest, TheLogPrintsOnThePaperAndPagesItsPreviewShows)
{
    std::vector<Entry> entries;
    for (int i = 1; i <= 400; ++i)
        entries.push_back({"Entry " + std::to_string(i), std::to_string(i)});
    LoadLog(entries);
    const QMarginsF margins(0.5, 0.5, 0.5, 0.5);
    const QPageSize a4(QPageSize::A4);
    const QPageSize letter(QPageSize::Letter);
    const QSizeF letterPoints(612, 792);
    const QSizeF a4Points(595.3, 841.9);
    struct Case {
        const char* what;
        PrintSteps steps;
        QSizeF paper;
    };
    const std::vector<Case> cases = {
        {"Letter where nothing chooses another paper", {}, letterPoints},
        {"a queue's A4 put in force by the print dialog", {std::nullopt, a4}, letterPoints},
        {"A4 chosen in the page setup, a queue's Letter put in force by the print dialog",
         {QPageLayout(a4, QPageLayout::Portrait, margins, QPageLayout::Inch), letter},
         a4Points},
        {"Letter across chosen in the page setup",
         {QPageLayout(letter, QPageLayout::Landscape, margins, QPageLayout::Inch), a4},
         letterPoints.transposed()},
        {"A4 chosen in the print dialog", {std::nullopt, a4, true}, a4Points},
    };
    std::vector<int> printedPages;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Previewed previewed;
        const PdfContents pdf = PrintThrough(form->ActionPrintLog, c.steps, &previewed);
        const QSizeF paper = PaperOf(pdf);
        EXPECT_NEAR(paper.width(), c.paper.width(), 1.0) << InfoLine(pdf, QStringLiteral("Page size")).toStdString();
        EXPECT_NEAR(paper.height(), c.paper.height(), 1.0);
        const int pages = static_cast<int>(pdf.pages.size());
        printedPages.push_back(pages);
        ASSERT_GE(pages, 2);
        EXPECT_TRUE(pdf.pages.front().contains(PageFooterText(1, pages))) << pdf.pages.front().toStdString();
        EXPECT_TRUE(pdf.pages.back().contains(PageFooterText(pages, pages)));
        if (!c.steps.paperChosenInDialog) {
            EXPECT_EQ(previewed.pages, pages);
            EXPECT_NEAR(PaperOf(previewed.layout).width(), paper.width(), 1.0);
            EXPECT_NEAR(PaperOf(previewed.layout).height(), paper.height(), 1.0);
        }
    }
    // Laid out anew for each paper: A4 holds more rows than Letter, across
    // fewer; the paper chosen in the print dialog as in the page setup.
    ASSERT_EQ(printedPages.size(), cases.size());
    EXPECT_LT(printedPages[2], printedPages[0]);
    EXPECT_GT(printedPages[3], printedPages[0]);
    EXPECT_EQ(printedPages[4], printedPages[2]);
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
    // A queue's A4, which the print dialog puts in force, leaves the paper
    // the preview shows.
    const PdfContents pdf = PrintThrough(form->ActionPrintChart, {std::nullopt, QPageSize(QPageSize::A4)});
    ASSERT_EQ(pdf.pages.size(), 1);
    // On the paper the log and the statistics print on, across.
    EXPECT_TRUE(InfoLine(pdf, QStringLiteral("Page size")).startsWith(QStringLiteral("792 x 612 pts (letter)")))
        << InfoLine(pdf, QStringLiteral("Page size")).toStdString();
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
    EXPECT_EQ(ColourAt(image, blue), QColor(0, 0, 255));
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
