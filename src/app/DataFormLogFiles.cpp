#include "DataFormUnit.h"

#include <QCoreApplication>

#include "Hnodes_devexpress_bridge.h"
#include "QtText.h"
#include "PointsFormat.h"
#include "Statistics.h"

// Diary log files and statistics of the main window.
// (Being built: every member below is a placeholder until then.)

void TDataForm::ConnectLogFileActions() {}

void TDataForm::SetCurrentLogFile(const std::string&) {}
bool TDataForm::LoadLogFile(const std::string&, bool) { return false; }
bool TDataForm::SaveLogFile(const std::string&) { return false; }
void TDataForm::UpdateCaption(const std::string&) {}
void TDataForm::AddToRecentLogFiles(const std::string&) {}
void TDataForm::RebuildRecentLogMenu() {}
void TDataForm::SetLogModified(bool modified, bool) { LogModified = modified; }
bool TDataForm::SaveLogIfModified() { return !LogModified; }
bool TDataForm::SaveLog() { return false; }
bool TDataForm::SaveLogFileAs() { return false; }
bool TDataForm::SaveLogBeforeExit() { return SaveLogIfModified(); }
void TDataForm::ActionOpenLogFileExecute(QObject*) {}
void TDataForm::ActionSaveLogFileAsExecute(QObject*) {}
void TDataForm::ActionNewLogFileExecute(QObject*) {}
void TDataForm::MRUFilesMRUItemClick(QObject*, const std::string&) {}
void TDataForm::ActionHistoryItemDeleteExecute(QObject*) {}
void TDataForm::ActionHistoryItemEditExecute(QObject*) {}
void TDataForm::FinishDeletedEntry(HNodeT*, HNodeDevXCDataSource*) {}

void TDataForm::CreateStatisticBuckets()
{
    const StatisticBucketsT buckets = ::CreateStatisticBuckets(StatisticBuckets);
    TotalPoints = buckets.totalPoints;
    PointsThisDay = buckets.pointsThisDay;
    PointsThisWeek = buckets.pointsThisWeek;
    PointsThisMonth = buckets.pointsThisMonth;
    PointsThisYear = buckets.pointsThisYear;
    PointsLast24hr = buckets.pointsLast24hr;
    PointsLast7days = buckets.pointsLast7days;
    PointsLast30days = buckets.pointsLast30days;
}

void TDataForm::UpdateStatistics() {}
void TDataForm::ComputeStatistics() {}
void TDataForm::AddEntryToStatistics(HNodeT*, int, TDateTime) {}
void TDataForm::ShowStatistics() {}
bool TDataForm::SaveStatsFile() { return false; }
void TDataForm::ActionCopyStatsToClipboardExecute(QObject*) {}
std::string TDataForm::FormatPoints(int value) const { return ::FormatPoints(value, ShowAsCurrency); }
std::string TDataForm::FormatPointsWithUnit(int value, bool capitalized) const
{
    return ::FormatPointsWithUnit(value, capitalized, ShowAsCurrency);
}
std::string TDataForm::GetPointsUnitWord(bool capitalized) const { return ::GetPointsUnitWord(capitalized, ShowAsCurrency); }
void TDataForm::RebuildChart() {}
