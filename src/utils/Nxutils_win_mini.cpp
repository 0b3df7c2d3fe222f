#include "Nxutils_win_mini.h"

#include "ProgramPath.h"

void AddTrailingBackslash(std::string& text)
{
    if (text.empty() || text.back() == '/' || text.back() == '\\')
        return;
    text += '/';
}

std::string GetExeFolder(const char* subPath)
{
    const std::string program = platform::ProgramPath();
    const std::size_t cut = program.rfind('/');
    const bool withSub = subPath && *subPath;
    if (cut == std::string::npos) {
        // The program's path is unknown: a sub-path stays relative rather than
        // being put under the root.
        std::string folder = withSub ? std::string(subPath) : std::string();
        AddTrailingBackslash(folder);
        return folder;
    }
    std::string folder(program, 0, cut);
    if (withSub)
        folder.append("/").append(subPath);
    if (folder.empty())
        return std::string(1, '/');  // a program that lies in the root folder
    AddTrailingBackslash(folder);
    return folder;
}
