// Installs the built program with cmake into temporary prefixes, as a user
// or a package build does, and starts it through the link the install made.
#include <QProcess>
#include <filesystem>
#include <sstream>
#include <gtest/gtest.h>
#include <string>

#include "RunningProgram.h"

namespace {

namespace fs = std::filesystem;

class Install : public RunningProgram {
protected:
    // cmake --install into prefix, with DESTDIR set when destdir is not empty.
    void InstallInto(const std::string& prefix, const std::string& destdir)
    {
        QProcess install;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove("DESTDIR");
        if (!destdir.empty())
            env.insert("DESTDIR", QString::fromStdString(destdir));
        install.setProcessEnvironment(env);
        install.setProcessChannelMode(QProcess::MergedChannels);
        install.start(QStringLiteral(TARNWICK_CMAKE_COMMAND),
                      {"--install", QStringLiteral(TARNWICK_BUILD_DIR), "--prefix", QString::fromStdString(prefix)});
        ASSERT_TRUE(install.waitForFinished(300000));
        ASSERT_EQ(install.exitStatus(), QProcess::NormalExit);
        ASSERT_EQ(install.exitCode(), 0) << install.readAll().toStdString();
    }

    // Starts the program through the link and waits until start-up is over,
    // then asks it to exit.
    void StartThrough(const std::string& link)
    {
        ReportReady(program);
        program.setProgram(QString::fromStdString(link));
        program.start();
        ASSERT_TRUE(program.waitForStarted(kStartMilliseconds));
        ASSERT_TRUE(WaitUntilReady(program)) << program.readAllStandardError().toStdString();
        ExitThroughTheSocket();
    }
};

TEST_F(Install, EverythingLiesUnderThePrefixGivenAtInstallTime)
{
    struct Case {
        const char* name;
        bool withDestdir;
    };
    for (const Case& c : {Case{"plain", false}, Case{"staged", true}}) {
        SCOPED_TRACE(c.name);
        const std::string prefix = dir.file(std::string(c.name) + "-prefix");
        const std::string destdir = c.withDestdir ? dir.file(std::string(c.name) + "-stage") : std::string();
        ASSERT_NO_FATAL_FAILURE(InstallInto(prefix, destdir));
        const std::string root = destdir + prefix;

        const std::string link = root + "/bin/tarnwick";
        ASSERT_TRUE(fs::is_symlink(link)) << link;
        // The link names the installed program, not the build's or another prefix's.
        const fs::path target = fs::canonical(link);
        EXPECT_EQ(target.filename(), "tarnwick");
        EXPECT_EQ(target.string().rfind(fs::canonical(root).string() + "/", 0), 0u) << target;
        EXPECT_TRUE(fs::exists(root + "/share/applications/tarnwick.desktop"));

        // Every file the install lists lies under the prefix it was given (the
        // list leaves DESTDIR out), and is there under DESTDIR.
        std::istringstream manifest(testenv::ReadFile(TARNWICK_BUILD_DIR "/install_manifest.txt"));
        int files = 0;
        for (std::string line; std::getline(manifest, line); ++files) {
            EXPECT_EQ(line.rfind(prefix + "/", 0), 0u) << line;
            EXPECT_TRUE(fs::exists(destdir + line)) << destdir + line;
        }
        EXPECT_GT(files, 0);
        if (c.withDestdir) {
            EXPECT_FALSE(fs::exists(prefix)) << "the prefix itself was written outside DESTDIR";
        }

        ASSERT_NO_FATAL_FAILURE(StartThrough(link));
    }
}

}  // namespace
