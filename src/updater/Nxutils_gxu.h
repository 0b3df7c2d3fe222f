#pragma once

#include <string>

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

// Empties the outputs, then reads the file in pieces of at most 1023 bytes,
// each up to and including its LF. In a piece, a value is the text between
// the first occurrence of the opening tag and the first occurrence of the
// closing tag (which must begin after the opening tag), untrimmed; a later
// piece with the same pair replaces the value. True when a web page value was
// found (an empty one counts); false also when the file cannot be read.
bool ParseUpdateInfoFile(const std::string& path, std::string& webPage, std::string& version, std::string& versionFileRemote);

// ---- redirect file --------------------------------------------------------------

// The redirect file of the external update tool for program identifier name:
// <common application data>/Halvane/GxUpdater/RedirectFiles/<name>.gxupdateredirect.
// Empty when there is no common application data folder.
std::string UpdaterRedirectFilePath(const std::string& name);

// Writes programDir without its trailing separator as the file's whole content
// (raw bytes, no line end), through a temporary file renamed over it. False
// when the folder cannot be made or the file not written completely, and when
// there is no common application data folder to write into.
bool WriteUpdaterRedirectFile(const std::string& name, const std::string& programDir);
