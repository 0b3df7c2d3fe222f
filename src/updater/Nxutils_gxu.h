#pragma once

#include <string>
#include <vector>

#include "UpdatePrompts.h"

// ---- update check entry and hand-off to the update tool --------------------
//
// The check is handed to the maker's update tool when it is installed (a
// separate program that does the rest in its own process); otherwise the
// program checks by itself (RunBuiltInUpdateCheck). The owner is the window
// the check reports to, through its prompts.

// The tool's executable names, tried in this order, and the registry value
// that names its installation folder.
inline constexpr const char* kUpdaterToolNames[] = {"GxUppdater.exe", "gxupdater.exe"};
inline constexpr const char* kUpdaterRegistryKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\GxUpdater_is1";
inline constexpr const char* kUpdaterRegistryValue = "InstallLocation";

// Runs the update check for program name with its folder programDir. The
// title "a" stands for DefaultUpdateTitle(name); the built-in check gives the
// empty title and "." their own meaning. True when the tool was started; false
// when the built-in check ran (also when a found tool failed to start, which
// the owner is told first).
bool CheckForUpdates(std::string name, UpdatePromptsT& owner, std::string programDir, std::string toolLocation,
                     std::string switches, std::string title, bool forceBuiltIn);

// The tool's path: every place searched for the first name, then for the
// second; empty when neither is found.
std::string FindUpdaterTool(std::string programDir, std::string toolLocation);

// The first of these that is a regular executable file: toolLocation itself,
// toolLocation + "/" + exeName (both only when toolLocation is not empty); the
// registered install location + exeName (glued on without a separator); then
// programDir + "/" + exeName. Empty when none is.
std::string FindUpdaterToolIn(std::string programDir, std::string toolLocation, std::string exeName);

// The program folder handed on: absolute, without a trailing separator, with
// "." and ".." resolved. A relative folder (the empty one and "." included) is
// taken from the running program's own folder, never from the working folder.
std::string UpdaterProgramFolder(std::string programDir);

// -check -closexits "-scandir=<programDir>", then a blank and the switches
// when there are any. The built-in check gets it as its switch string.
std::string UpdaterParameterString(const std::string& programDir, const std::string& switches);

// The same as the tool's arguments: the folder is one argument whatever it
// holds; the switches are split by SplitArguments.
std::vector<std::string> UpdaterToolArguments(const std::string& programDir, const std::string& switches);

// Splits a parameter text into arguments: blanks and tabs separate them
// outside double quotes; the double quotes group and are dropped ("" gives an
// empty argument); backslashes are plain characters.
std::vector<std::string> SplitArguments(const std::string& text);

// "Update Check", then " for: " + name when name is not empty.
std::string DefaultUpdateTitle(const std::string& name);

// ---- built-in update check ---------------------------------------------------
//
// Reads the update-information file in programDir, compares the installed
// version with the one on the web and tells the owner: the up-to-date box, or
// the what's-new dialog in every other case. Switches (found anywhere in the
// switch string, letter case exact): "-nohelperweb" no web check (the dialog
// at once); "-silenterror" nothing shown when the installed version is newer
// or the check failed; "-shownew" and "-nothingexit" nothing shown when the
// versions are the same. The title "" shows nothing where the check finds no
// news; "." does the same but is replaced by the default title for the dialog
// of a web check. The downloads run through the owner's RunTransfer and
// together end within DownloadLimits().checkTimeoutMs; a cancelled check
// shows nothing.
void RunBuiltInUpdateCheck(std::string name, UpdatePromptsT& owner, std::string programDir, std::string title,
                           std::string switches);

// ---- what's-new dialog -------------------------------------------------------

// Shows the what's-new dialog through the owner's prompts; returns when it is
// closed.
void ShowWhatsNewDialog(UpdatePromptsT& owner, std::string programPage, std::string toolPage,
                        std::string downloadPage, std::string title, std::string message, std::string whatsNew);

// The addresses the dialog's two page buttons open; empty when the button is
// not offered. The program-page button opens the download page when there is
// one, else the program page, and is offered only with a program page. Only
// absolute http and https addresses are ever opened.
std::string WhatsNewProgramButtonAddress(const WhatsNewTextsT& texts);
std::string WhatsNewToolButtonAddress(const WhatsNewTextsT& texts);

// Every LF becomes CR LF (an LF after a CR too, which gives CR CR LF).
std::string ConvertLfToCrLf(std::string text);

// ---- update-information file -------------------------------------------------
//
// A "*.gxupdate" file beside the program names the program's web page, the
// installed version and the address of the remote version file, each between
// a pair of tags on one line:
//   <WebPage>...</WebPage>  <Version>...</Version>  <VersionFileRemote>...</VersionFileRemote>
// It looks like XML but is read line by line.

// Finds the update-information file in folder and reads it. False when there
// is none (outputs untouched) or when it gives no web page.
bool ReadUpdateInfo(const std::string& folder, std::string& webPage, std::string& localVersion, std::string& versionFileRemote);

// folder + "/" + the first file (not folder) matching "*.gxupdate" by name
// order; empty when there is none. folder is used as given.
std::string FindUpdateInfoFile(const std::string& folder);

// Empties the outputs, then reads the file in pieces (see TagPieces.h). In a
// piece, a value is the text between the first occurrence of the opening tag
// and the first occurrence of the closing tag (which must begin after the
// opening tag), untrimmed; a later piece with the same pair replaces the
// value. True when a web page value was found (an empty one counts); false
// also when the file cannot be read: only a regular file of at most 4 MiB is
// read, and a FIFO in its place is never waited on.
bool ParseUpdateInfoFile(const std::string& path, std::string& webPage, std::string& version, std::string& versionFileRemote);

// ---- redirect file --------------------------------------------------------------

// The redirect file of the external update tool for program identifier name:
// <common application data>/Halvane/GxUpdater/RedirectFiles/<name>.gxupdateredirect.
// Empty when there is no common application data folder.
std::string UpdaterRedirectFilePath(const std::string& name);

// Writes programDir without its trailing separator as the file's whole content
// (raw bytes, no line end), through the safe save (platform::WriteFileSafely,
// without a backup). False when the folder cannot be made or the file not
// written completely, and when there is no common application data folder to
// write into; error (when given) then says why, and is emptied on success.
bool WriteUpdaterRedirectFile(const std::string& name, const std::string& programDir, std::string* error = nullptr);
