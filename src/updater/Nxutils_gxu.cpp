/*
 * Finds and parses the program's update-information file, builds and writes the update tool's
 * redirect file, and decides how an update check runs. CheckForUpdates makes the program folder
 * absolute and looks for the external tool. It starts the tool detached, or falls back to
 * RunBuiltInUpdateCheck. The built-in check reads the update-information file, runs
 * WebCheckVersion inside the owner's RunTransfer, then reports through the owner's prompts or the
 * what's-new dialog. The owner's prompts are the only channel for output, and the redirect folder
 * is validated before anything is written under it.
 */
#include "Nxutils_gxu.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <vector>

#include "DirectoryListing.h"
#include "FileSystem.h"
#include "Nxutils_gxuwebcheck.h"
#include "Nxutils_mini.h"
#include "Nxutils_win.h"
#include "Nxutils_win_mini.h"
#include "Nxutils_winvsbcb.h"
#include "ProcessStart.h"
#include "TagPieces.h"
#include "WebDownload.h"

bool ReadUpdateInfo(const std::string& folder, std::string& webPage, std::string& localVersion, std::string& versionFileRemote)
{
    const std::string path = FindUpdateInfoFile(folder);
    if (path.empty())
        return false;
    return ParseUpdateInfoFile(path, webPage, localVersion, versionFileRemote);
}

std::string FindUpdateInfoFile(const std::string& folder)
{
    // The pattern can match folders too, so only entries that are not folders become candidates.
    std::vector<platform::DirectoryEntry> entries = platform::ListDirectory(folder, "*.gxupdate");
    std::vector<std::string> names;
    for (const auto& entry : entries)
        if (!entry.isFolder)
            names.push_back(entry.name);
    if (names.empty())
        return std::string();
    // The listing's own order depends on the file system; by name it is stable.
    std::sort(names.begin(), names.end());
    // Example: folder "/opt/app" with "b.gxupdate" and "a.gxupdate" gives "/opt/app/a.gxupdate".
    return folder + "/" + names.front();
}

bool ParseUpdateInfoFile(const std::string& path, std::string& webPage, std::string& version, std::string& versionFileRemote)
{
    webPage.clear();
    version.clear();
    versionFileRemote.clear();

    std::string bytes;
    if (!platform::ReadRegularFile(path, bytes, nullptr, kMaxUpdateFileBytes))
        return false;

    bool haveWebPage = false;
    // Returning true keeps the walk going over every piece, which is why a later line with the
    // same tag pair replaces an earlier value.
    ForEachTagPiece(bytes, [&](std::string_view piece) {
        if (FindTagValue(piece, "<WebPage>", "</WebPage>", webPage))
            haveWebPage = true;
        FindTagValue(piece, "<VersionFileRemote>", "</VersionFileRemote>", versionFileRemote);
        // The '>' in "<Version>" keeps it from matching inside "<VersionFileRemote>", whose next
        // character after "<Version" is 'F'.
        FindTagValue(piece, "<Version>", "</Version>", version);
        return true;
    });
    return haveWebPage;
}

namespace {

// The tool's folder of redirect files, with its trailing '/'; empty when the
// machine has no common application data folder.
std::string RedirectFolder()
{
    // Expanded alone first: without such a folder the token expands to
    // nothing, and the file must not land at the file system's root.
    std::string root = "%COMMONAPPDATA%";
    ExpandSpecialFolders(root);
    // Rejects an expansion that gave nothing, gave a relative path, or left the token unexpanded;
    // each would place the redirect folder outside an absolute data folder.
    if (root.empty() || root[0] != '/' || root == "%COMMONAPPDATA%")
        return std::string();
    std::string base = "%COMMONAPPDATA%/Halvane/GxUpdater/";
    ExpandSpecialFolders(base);
    // The result ends in '/', so callers append the file name directly.
    return base + "RedirectFiles/";
}

}  // namespace

std::string UpdaterRedirectFilePath(const std::string& name)
{
    const std::string folder = RedirectFolder();
    if (folder.empty())
        return std::string();
    return folder + name + ".gxupdateredirect";
}

bool WriteUpdaterRedirectFile(const std::string& name, const std::string& programDir, std::string* error)
{
    // Each failure becomes a single `return fail(...)` that also fills error when the caller
    // passed one.
    const auto fail = [error](const std::string& why) {
        if (error)
            *error = why;
        return false;
    };
    const std::string folder = RedirectFolder();
    if (folder.empty())
        return fail("there is no common application data folder to write it into");
    if (!MakeDirectoryPath(folder))
        return fail("the folder " + folder + " cannot be made");
    const std::string path = folder + name + ".gxupdateredirect";

    std::string content = programDir;
    // Example: "/opt/app/" is stored as "/opt/app".
    RemoveTrailingSlash(content);

    std::string why;
    if (!platform::WriteFileSafely(path, content, false, why))
        return fail(why);
    if (error)
        error->clear();
    return true;
}

// ---- update check entry and hand-off to the update tool --------------------

bool CheckForUpdates(std::string name, UpdatePromptsT& owner, std::string programDir, std::string toolLocation,
                     std::string switches, std::string title, bool forceBuiltIn)
{
    // Made absolute first, so the search and the hand-off see the same folder.
    programDir = UpdaterProgramFolder(programDir);
    // With forceBuiltIn the search is skipped, so toolExe stays empty and only the built-in branch
    // runs.
    const std::string toolExe = forceBuiltIn ? std::string() : FindUpdaterTool(programDir, toolLocation);
    const std::string params = UpdaterParameterString(programDir, switches);
    // Substituted before either branch, so the warning caption and the built-in check both see the
    // default title.
    if (title == "a")
        title = DefaultUpdateTitle(name);

    if (!toolExe.empty()) {
        int error = 0;
        // The tool gets an argument vector rather than params, so a folder with blanks stays one
        // argument; error receives the code later passed to strerror.
        if (platform::StartDetachedProgram(toolExe, UpdaterToolArguments(programDir, switches), programDir, &error))
            return true;
        // The warning always needs a caption, so "" and "." fall back to the default here, while
        // the built-in check keeps its own meaning for them.
        const std::string caption = title.empty() || title == "." ? DefaultUpdateTitle(name) : title;
        owner.ShowWarning(caption, "The update tool could not be started:\r\n" + toolExe + "\r\n(" +
                                       std::strerror(error) + ")\r\n\r\nThe built-in update check runs instead.");
    }
    // title goes on unchanged, so "" and "." keep their built-in meaning.
    RunBuiltInUpdateCheck(name, owner, programDir, title, params);
    return false;
}

std::string FindUpdaterTool(std::string programDir, std::string toolLocation)
{
    for (const char* exeName : kUpdaterToolNames) {
        std::string found = FindUpdaterToolIn(programDir, toolLocation, exeName);
        if (!found.empty())
            return found;
    }
    return std::string();
}

std::string FindUpdaterToolIn(std::string programDir, std::string toolLocation, std::string exeName)
{
    // toolLocation may name the executable itself or a folder holding it, so both forms are tried.
    if (!toolLocation.empty()) {
        if (platform::IsExecutableFile(toolLocation))
            return toolLocation;
        const std::string inside = toolLocation + "/" + exeName;
        if (platform::IsExecutableFile(inside))
            return inside;
    }
    const std::string installLocation = ReadRegistryString(kUpdaterRegistryKey, kUpdaterRegistryValue);
    if (!installLocation.empty() && platform::IsExecutableFile(installLocation + exeName))
        return installLocation + exeName;
    // programDir is already absolute when called from CheckForUpdates, so this does not depend on
    // the working folder.
    if (!programDir.empty() && platform::IsExecutableFile(programDir + "/" + exeName))
        return programDir + "/" + exeName;
    return std::string();
}

std::string UpdaterProgramFolder(std::string programDir)
{
    std::filesystem::path folder(programDir);
    // Example: "../tools" with the executable's folder "/opt/app/bin" becomes
    // "/opt/app/bin/../tools", which normalizes to "/opt/app/tools".
    if (folder.is_relative()) {
        const std::string exeFolder = GetExeFolder();
        // When the executable's folder is unknown, the folder stays relative.
        if (!exeFolder.empty())
            folder = std::filesystem::path(exeFolder) / folder;
    }
    std::string normal = folder.lexically_normal().string();
    // size() > 1 keeps the root "/" intact, while a result such as "/opt/app/" from a trailing "."
    // loses its slash.
    while (normal.size() > 1 && normal.back() == '/')
        normal.pop_back();
    return normal;
}

std::string UpdaterParameterString(const std::string& programDir, const std::string& switches)
{
    // The quotes keep a folder with blanks together as one token of the switch string.
    std::string params = "-check -closexits \"-scandir=" + programDir + "\"";
    if (!switches.empty())
        params += " " + switches;
    return params;
}

std::vector<std::string> UpdaterToolArguments(const std::string& programDir, const std::string& switches)
{
    std::vector<std::string> arguments = {"-check", "-closexits", "-scandir=" + programDir};
    for (std::string& argument : SplitArguments(switches))
        arguments.push_back(std::move(argument));
    return arguments;
}

std::vector<std::string> SplitArguments(const std::string& text)
{
    std::vector<std::string> arguments;
    std::string current;
    bool inArgument = false;
    bool quoted = false;
    // Example: `-a "b c" ""` gives "-a", "b c" and an empty argument, because a quote marks an
    // argument as started even with no characters.
    for (const char c : text) {
        if (c == '"') {
            quoted = !quoted;
            inArgument = true;
        } else if (!quoted && (c == ' ' || c == '\t')) {
            // Runs of blanks add nothing, since inArgument is false after the first one.
            if (inArgument)
                arguments.push_back(current);
            current.clear();
            inArgument = false;
        } else {
            current += c;
            inArgument = true;
        }
    }
    // An unclosed quote takes the rest of the text as the last argument.
    if (inArgument)
        arguments.push_back(current);
    return arguments;
}

std::string DefaultUpdateTitle(const std::string& name)
{
    std::string title = "Update Check";
    if (!name.empty())
        title += " for: " + name;
    return title;
}

// ---- built-in update check ---------------------------------------------------

void RunBuiltInUpdateCheck(std::string name, UpdatePromptsT& owner, std::string programDir, std::string title,
                           std::string switches)
{
    std::string webPage;
    std::string localVersion;
    std::string versionFileRemote;
    // The result is ignored: with no file the fresh outputs stay empty, which skips the web check
    // and later gives the "Could not determine web page" headline.
    ReadUpdateInfo(programDir, webPage, localVersion, versionFileRemote);

    // A plain substring test, so "-shownewer" would also count as "-shownew".
    auto has = [&switches](const char* option) { return switches.find(option) != std::string::npos; };
    const bool webCheckAllowed = !has("-nohelperweb");
    const bool silentOnError = has("-silenterror");
    const bool silentWhenSame = has("-shownew") || has("-nothingexit");

    // Without a web check this stays SameVersion, which selects the manual-check headline when a
    // web page is known.
    VersionCheckResult result = SameVersion;
    std::string checkMessage;
    std::string cutWhatsNew;
    if (webCheckAllowed && !versionFileRemote.empty()) {
        std::string remoteVersion;
        std::string fullWhatsNew;
        // The downloads, all of them within the check's time limit; the
        // windows below come after them.
        TransferControlT control(DownloadLimits().checkTimeoutMs);
        // The version check is the transfer's work, and the ScopedTransferControl lives only for
        // its duration; a false return means the transfer did not finish.
        const bool finished = owner.RunTransfer(control, [&] {
            const ScopedTransferControl inCharge(control);
            result = WebCheckVersion(name, versionFileRemote, localVersion, webPage, checkMessage, remoteVersion,
                                     fullWhatsNew, cutWhatsNew);
        });
        // A cancelled check is a failed one that tells nothing.
        if (!finished || control.Cancelled())
            return;
        // SameVersion is reached here only after a completed web check.
        if (result == SameVersion) {
            if (silentWhenSame || title.empty() || title == ".")
                return;
            owner.ShowInformation(title, (name.empty() ? std::string("The program") : name) + " is up to date (v" +
                                             localVersion + ").\r\n\r\n Update check complete.");
            return;
        }
        // silentOnError covers both LocalNewer and CheckError.
        if (result != NewerOnWeb && silentOnError)
            return;
        // "." is replaced only on this path; without a web check the dialog is titled "." as
        // given.
        if (title.empty() || title == ".")
            title = DefaultUpdateTitle(name);
    }
    // An empty title means no dialog at all.
    if (title.empty())
        return;

    // checkMessage holds the comparison result or the failure reason from WebCheckVersion.
    const std::string prefix = checkMessage.empty() ? std::string() : checkMessage + "\r\n\r\n";
    // The downloaded text is converted to CR LF line ends before it is shown.
    const std::string whatsNew = !cutWhatsNew.empty()
                                     ? ConvertLfToCrLf(cutWhatsNew)
                                     : "Please visit the " + name +
                                           " program web page for more information and to learn about the latest features.";
    std::string headline;
    if (webPage.empty())
        headline = "Could not determine web page to check.";
    else if (result == NewerOnWeb)
        headline = "You can now visit the web page and download the latest update.";
    else
        headline = "You can visit the web page and check for updates manually.";
    // The tool and download pages are empty here, so only the program-page button can be offered,
    // and it opens webPage.
    ShowWhatsNewDialog(owner, webPage, std::string(), std::string(), title, prefix + headline, whatsNew);
}

// ---- what's-new dialog -------------------------------------------------------

void ShowWhatsNewDialog(UpdatePromptsT& owner, std::string programPage, std::string toolPage,
                        std::string downloadPage, std::string title, std::string message, std::string whatsNew)
{
    WhatsNewTextsT texts;
    texts.WhatsNewTitle = std::move(title);
    texts.WhatsNewMessage = std::move(message);
    texts.WhatsNewText = std::move(whatsNew);
    texts.WhatsNewProgramPage = std::move(programPage);
    texts.WhatsNewToolPage = std::move(toolPage);
    texts.WhatsNewDownloadPage = std::move(downloadPage);
    owner.ShowWhatsNew(texts);
}

std::string WhatsNewProgramButtonAddress(const WhatsNewTextsT& texts)
{
    if (texts.WhatsNewProgramPage.empty())
        return std::string();
    // The download page is preferred, but it is offered only when a program page exists.
    const std::string& page = texts.WhatsNewDownloadPage.empty() ? texts.WhatsNewProgramPage : texts.WhatsNewDownloadPage;
    return IsWebAddress(page) ? page : std::string();
}

std::string WhatsNewToolButtonAddress(const WhatsNewTextsT& texts)
{
    return IsWebAddress(texts.WhatsNewToolPage) ? texts.WhatsNewToolPage : std::string();
}

std::string ConvertLfToCrLf(std::string text)
{
    std::string result;
    // Reserves the exact final size: one extra byte per LF, so "a\nb" needs 4 bytes and becomes
    // "a\r\nb".
    result.reserve(text.size() + static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')));
    for (const char c : text) {
        if (c == '\n')
            result += '\r';
        result += c;
    }
    return result;
}
