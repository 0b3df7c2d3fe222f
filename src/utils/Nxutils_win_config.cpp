// Path variables and the choice of the configuration folder.
#include "Nxutils_win.h"

#include "Environment.h"
#include "FileSystem.h"
#include "Nxutils_mini.h"
#include "Nxutils_win_mini.h"
#include "ProgramPath.h"
#include "SpecialFolders.h"

#include <algorithm>
#include <vector>

// ---- path variables ---------------------------------------------------------

std::string ExpandPathVariables(const char* source)
{
    std::string text = platform::ExpandEnvironmentText(source ? source : "");
    ExpandSpecialFolders(text);
    return text;
}

void ExpandSpecialFolders(std::string& text)
{
    if (text.find('%') == std::string::npos)
        return;
    ReplaceEnvironmentVariable(text, "%SystemRoot%");
    ReplaceEnvironmentVariable(text, "%WinDir%");
    ReplaceSpecialFolderVariable(text, "%SystemDirectory%", CSIDL_SYSTEM, -1);
    ReplaceSpecialFolderVariable(text, "%MyDocuments%", CSIDL_PERSONAL, -1);
    ReplaceSpecialFolderVariable(text, "%MyPictures%", CSIDL_MYPICTURES, -1);
    ReplaceSpecialFolderVariable(text, "%ProgramFiles%", CSIDL_PROGRAM_FILES, -1);
    ReplaceSpecialFolderVariable(text, "%ProgramFilesX86%", CSIDL_PROGRAM_FILESX86, -1);
    ReplaceSpecialFolderVariable(text, "%StartMenu%", CSIDL_STARTMENU, -1);
    ReplaceSpecialFolderVariable(text, "%Favorites%", CSIDL_FAVORITES, -1);
    ReplaceSpecialFolderVariable(text, "%MYDOCUMENTS%", CSIDL_PERSONAL, -1);
    ReplaceSpecialFolderVariable(text, "%MYPICTURES%", CSIDL_MYPICTURES, -1);
    ReplaceSpecialFolderVariable(text, "%APPDATA%", CSIDL_APPDATA, CSIDL_PERSONAL);
    ReplaceSpecialFolderVariable(text, "%PROFILE%", CSIDL_PROFILE, CSIDL_PERSONAL);
    ReplaceSpecialFolderVariable(text, "%COMMONAPPDATA%", CSIDL_COMMON_APPDATA, CSIDL_PERSONAL);
    ReplaceSpecialFolderVariable(text, "%Drives%", CSIDL_DRIVES, -1);
    ExpandAppDirVariables(text);
}

bool ReplaceEnvironmentVariable(std::string& text, const char* token)
{
    if (!token || text.find(token) == std::string::npos)
        return false;
    const std::string tokenText(token);
    if (tokenText.size() < 3 || tokenText.size() > 2023)
        return false;
    std::string value;
    platform::GetEnvironmentValue(tokenText.substr(1, tokenText.size() - 2), value);
    // Values of 2023 characters or more never fitted the program's buffer and
    // have always read as empty.
    if (value.size() >= 2023)
        value.clear();
    ReplaceAll(text, tokenText, value, false);
    return true;
}

bool ReplaceSpecialFolderVariable(std::string& text, const char* token, int csidl, int fallbackCsidl)
{
    if (!token || !*token || text.find(token) == std::string::npos)
        return false;
    std::string path = GetShellFolderPath(csidl, "");
    if (path.empty() && fallbackCsidl != -1)
        path = GetShellFolderPath(fallbackCsidl, "");
    ReplaceAll(text, token, path, false);
    return true;
}

std::string GetShellFolderPath(int csidl, const char* suffix)
{
    return platform::SpecialFolderPath(csidl) + (suffix ? suffix : "");
}

bool ExpandAppDirVariables(std::string& text)
{
    if (text.empty() || text.find('%') == std::string::npos)
        return false;
    int count = 0;
    for (;;) {
        const std::size_t open = text.find('%');
        if (open == std::string::npos)
            break;
        const std::size_t close = text.find('%', open + 1);
        if (close == std::string::npos)
            break;
        const std::string token = text.substr(open, close - open + 1);
        std::string value;
        if (token == "%APPDIR%") {
            value = GetExeFolder();
            if (!value.empty() && (value.back() == '/' || value.back() == '\\'))
                value.pop_back();
        } else if (token == "%APPDRIVE%") {
            // Only a drive-letter folder ("C:\...") has a drive; never a path here.
            const std::string folder = GetExeFolder();
            if (folder.size() >= 4 && folder[1] == ':')
                value = folder.substr(0, 3);
        }
        // Any other %...% pair, or a token that cannot be filled, ends the
        // expansion, so what follows it stays as written.
        if (value.empty())
            break;
        text = text.substr(0, open) + value + text.substr(close + 1);
        if (++count >= 26)
            break;
    }
    return count > 0;
}

// ---- configuration folder ---------------------------------------------------

namespace {

const char* const kFolderFile = "ConfigDir.ini";
const char* const kDefaultFolderFile = "ConfigDir_Default.ini";

bool StartsWith(const std::string& text, const char* prefix)
{
    return text.rfind(prefix, 0) == 0;
}

// True when the configured value begins with a variable that names no folder
// here (the start menu, the system folder, ...). Dropping it would leave a
// path under the file system's root, so such a value is not used.
bool LeadingVariableIsEmpty(const std::string& raw)
{
    if (raw.size() < 3 || raw[0] != '%')
        return false;
    const std::size_t close = raw.find('%', 1);
    if (close == std::string::npos || close < 2)
        return false;
    return ExpandPathVariables(raw.substr(0, close + 1).c_str()).empty();
}

std::string DocumentsSubfolder(const std::string& defaultSubdir)
{
    std::string folder = "%MYDOCUMENTS%";
    ExpandSpecialFolders(folder);
    AddTrailingBackslash(folder);
    folder += defaultSubdir;
    folder += '/';
    return folder;
}

}  // namespace

std::string StandardConfigFolder(const std::string& defaultSubdir)
{
    return DocumentsSubfolder(defaultSubdir);
}

bool ReadConfigKey(const std::string& file, const std::string& key, std::string& value)
{
    value.clear();
    std::vector<std::string> lines;
    if (!platform::ReadFileLines(file, lines))
        return false;
    for (std::string line : lines) {
        // The line was always handled as C text: a zero byte ends it.
        const std::size_t zero = line.find('\0');
        if (zero != std::string::npos)
            line.erase(zero);
        // Unsigned, so a value ending in a non-ASCII letter keeps it.
        while (!line.empty() && static_cast<unsigned char>(line.back()) <= 32)
            line.pop_back();
        if (line.size() < 3 || StartsWith(line, "//"))
            continue;
        std::string part;
        PopField(line, part, '=');
        if (part == key) {
            value = line;
            return true;
        }
    }
    return false;
}

bool NX_GetConfigDirectory(std::string exeDir, std::string& configDir, bool allowCreate,
                           const std::string& programId, const std::string& defaultSubdir, bool& portable,
                           std::vector<RefusedConfigFolder>* refused)
{
    if (refused)
        refused->clear();
    // A folder that another user's link leads to is neither made nor
    // written: it counts as one that cannot be, and the caller hears why.
    const auto noteIfRefused = [refused](const std::string& folder) {
        RefusedConfigFolder refusal{folder, std::string()};
        if (refused && !platform::FolderReachedByOwnLinks(folder, refusal.link) &&
            std::find(refused->begin(), refused->end(), refusal) == refused->end())
            refused->push_back(refusal);
    };
    if (exeDir.empty())
        exeDir = GetExeFolder();
    AddTrailingBackslash(exeDir);
    portable = false;

    std::string ini = exeDir + kFolderFile;
    if (!FileExistsFast(ini))
        ini = exeDir + kDefaultFolderFile;

    std::string value;
    if (ReadConfigKey(ini, "PORTABLE", value) && value != "false" && value != "FALSE")
        portable = true;

    const std::string defaultFolder = (!portable && IsVistaOrLater()) ? DocumentsSubfolder(defaultSubdir) : exeDir;
    configDir = defaultFolder;

    std::string raw;
    if (ReadConfigKey(ini, "CONFIGDIR", raw) && !LeadingVariableIsEmpty(raw)) {
        std::string v = ExpandPathVariables(raw.c_str());
        if (v == ".")
            v = exeDir;
        else if (v.size() >= 2 && (StartsWith(v, ".\\") || StartsWith(v, "./")))
            v = exeDir + "/" + v.substr(2);
        ReplaceAll(v, "%EXEDIR%", exeDir, false);
        ReplaceAll(v, "%APPDIR%", exeDir, false);
        // A folder named relative to nothing in particular is taken from the
        // working folder once, here, so every later test sees one absolute path.
        if (!v.empty() && v[0] != '/') {
            const std::string cwd = platform::CurrentFolder();
            if (!cwd.empty())
                v = (cwd == "/" ? cwd : cwd + "/") + v;
        }
        if (!v.empty()) {
            configDir = v;
            AddTrailingBackslash(configDir);
            if (!raw.empty() && raw.back() == '%' && raw.find("%EXEDIR%") == std::string::npos &&
                raw.find("%APPDIR%") == std::string::npos && !programId.empty() &&
                configDir.find(programId) == std::string::npos) {
                configDir += defaultSubdir;
                configDir += '/';
            }
        }
    }

    if (!FolderExists(configDir) && allowCreate) {
        MakeDirectoryPath(configDir);
        if (!FolderExists(configDir)) {
            noteIfRefused(configDir);
            configDir = defaultFolder;
        }
    }

    AddTrailingBackslash(configDir);
    if (IsFolderWritable(configDir))
        return true;
    noteIfRefused(configDir);

    configDir = DocumentsSubfolder(defaultSubdir);
    AddTrailingBackslash(configDir);
    if (IsFolderWritable(configDir))
        return true;
    noteIfRefused(configDir);
    return false;
}

bool CopyFileIntoConfigFolder(std::string srcDir, const std::string& fileName, std::string destDir, bool createDir,
                              std::string* error)
{
    if (error)
        error->clear();
    if (srcDir.empty())
        srcDir = GetExeFolder();
    AddTrailingBackslash(srcDir);
    const std::string source = srcDir + fileName;

    bool result;
    if (!FileExistsFast(source)) {
        result = true;
    } else {
        AddTrailingBackslash(destDir);
        if (destDir == srcDir) {
            result = true;
        } else {
            if (!FolderExists(destDir) && createDir)
                MakeDirectoryPath(destDir);
            if (!FolderExists(destDir)) {
                if (error)
                    *error = "the folder " + destDir + " is not there and cannot be made";
                result = false;
            } else if (FileExistsFast(destDir + fileName)) {
                result = true;  // never overwrite what the user already has
            } else {
                result = FileCopy(source, destDir + fileName, error);
            }
        }
    }
    RemoveVirtualStoreCopy(source);
    return result;
}

bool RemoveVirtualStoreCopy(const std::string&)
{
    // No file-system virtualisation here, so there is never a shadow copy.
    return false;
}
