#include "UserPrompts.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QString>
#include <algorithm>
#include <string>
#include <vector>

#include "QtText.h"
#include "TestEnvironment.h"

namespace {

const char* const kLogFilter = "log xml files (*.logxml)|*.logxml|all files (*.*)|*.*";

TEST(FileDialogs, FiltersAsTheDialogTakesThem)
{
    struct Case {
        const char* program;
        const char* dialog;
    };
    const Case cases[] = {
        {kLogFilter, "log xml files (*.logxml);;all files (*)"},
        {"item files|*.itemxml;*.xml", "item files (*.itemxml *.xml)"},
        {"texts (*.txt)|*.txt", "texts (*.txt)"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ToQtFilter(c.program), QString::fromUtf8(c.dialog)) << c.program;
}

// The names a dialog set up for request lists under its folder once the
// filter at filterIndex is chosen.
std::vector<std::string> Listed(const UserPromptsT::FileRequest& request, bool forSaving, int filterIndex)
{
    QFileDialog dialog;
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    ConfigureFileDialog(dialog, request, forSaving);
    EXPECT_EQ(dialog.windowTitle(), ToQString(request.title));
    if (filterIndex >= dialog.nameFilters().size())
        return {};
    dialog.selectNameFilter(dialog.nameFilters().at(filterIndex));
    auto* model = dialog.findChild<QFileSystemModel*>();
    if (!model)
        return {};
    const QModelIndex root = model->index(ToQString(request.initialDir));
    // The model reads the folder in a thread of its own, and on a busy
    // machine may hand its names over in more than one part: only the end of
    // the reading says that they are all there.
    bool loaded = false;
    QObject::connect(model, &QFileSystemModel::directoryLoaded, [&](const QString& path) {
        loaded = loaded || model->index(path) == root;
    });
    for (QDeadlineTimer deadline(120000); !loaded && !deadline.hasExpired();)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    std::vector<std::string> names;
    for (int i = 0; i < model->rowCount(root); ++i)
        names.push_back(FromQString(model->fileName(model->index(i, 0, root))));
    std::sort(names.begin(), names.end());
    return names;
}

TEST(FileDialogs, AllFilesListsAFileWithoutADot)
{
    testenv::TempDir dir;
    for (const char* name : {"README", "diary.logxml", "notes.txt"})
        testenv::WriteFile(dir.file(name), "x");

    UserPromptsT::FileRequest request;
    request.title = "Select the Diary Log File to open and make current..";
    request.filter = kLogFilter;
    request.defaultExt = ".logxml";
    request.initialDir = dir.path();
    for (const bool forSaving : {false, true}) {
        EXPECT_EQ(Listed(request, forSaving, 1), (std::vector<std::string>{"README", "diary.logxml", "notes.txt"}));
        EXPECT_EQ(Listed(request, forSaving, 0), (std::vector<std::string>{"diary.logxml"}));
    }
}

}  // namespace
