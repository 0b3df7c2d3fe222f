#pragma once

#include <string>

namespace platform {

// The desktop's folders behind the program's special-folder codes (the codes
// are the numbers the program has always used for them). Each path comes
// without a trailing '/'; a code with no folder on this desktop gives the
// empty text.
enum SpecialFolderCode {
    kFolderDocuments = 5,
    kFolderFavorites = 6,
    kFolderStartMenu = 11,
    kFolderDrives = 17,
    kFolderAppData = 26,
    kFolderCommonAppData = 35,
    kFolderSystem = 37,
    kFolderProgramFiles = 38,
    kFolderPictures = 39,
    kFolderProfile = 40,
    kFolderProgramFilesX86 = 42,
};

std::string SpecialFolderPath(int code);

// The pieces, for callers that want one folder by name.
std::string HomeFolder();            // $HOME, else the account's home folder
std::string UserConfigFolder();      // $XDG_CONFIG_HOME, else ~/.config
std::string UserDataFolder();        // $XDG_DATA_HOME, else ~/.local/share
std::string UserCacheFolder();       // $XDG_CACHE_HOME, else ~/.cache
// A folder of ~/.config/user-dirs.dirs (XDG_DOCUMENTS_DIR, XDG_PICTURES_DIR,
// ...); the empty text when the file does not name it.
std::string XdgUserDir(const std::string& name);

// Makes folder (its last level; the levels above must exist) with mode 0700
// when it is missing, and accepts it only as a private folder of this user:
// a real folder (no link) owned by the user that nobody else can write. One
// that others may only read or enter is made 0700. False, with error saying
// why, for anything else.
bool MakePrivateFolder(const std::string& folder, std::string& error);

// Why users other than this one (and root) can put files into folder: it
// belongs to another user, every user may write it, or a group with other
// users may. The empty text when none can (or folder is no folder).
std::string FolderOpenToOthers(const std::string& folder);

}  // namespace platform
