// The small files read at start: ConfigDir.ini beside the program, the
// registry stand-in and ~/.config/user-dirs.dirs. Whatever they hold, the
// readers end, and what they give is what the program can use: a key's value
// without trailing control bytes, an absolute folder or none.
#include <string>

#include "FuzzSupport.h"
#include "Nxutils_mini.h"
#include "Nxutils_win.h"
#include "Registry.h"
#include "SpecialFolders.h"

namespace {

void CheckConfigKeys(const std::string& input)
{
    const std::string file = fuzzsupport::ScratchPath("ConfigDir.ini");
    fuzzsupport::WriteScratchFile(file, input);
    // The keys the program asks for, and whatever the file's first line names.
    std::string firstKey = input.substr(0, input.find_first_of("=\n"));
    for (const std::string& key : {std::string("PORTABLE"), std::string("CONFIGDIR"), firstKey}) {
        std::string value;
        if (!ReadConfigKey(file, key, value)) {
            FUZZ_CHECK(value.empty(), "a missing key gave a value");
            continue;
        }
        FUZZ_CHECK(value.find('\0') == std::string::npos, "a value holds a zero byte");
        FUZZ_CHECK(value.empty() || static_cast<unsigned char>(value.back()) > 32, "a value ends in a control byte");
        ExpandPathVariables(value.c_str());
    }
}

void CheckRegistry(const std::string& input)
{
    fuzzsupport::WriteScratchFile(fuzzsupport::ScratchPath("registry.ini"), input);
    const std::string section = input.substr(0, input.find('\n'));
    for (const std::string& key : {std::string("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\GxUpdater_is1"),
                                   section.size() > 2 ? section.substr(1, section.size() - 2) : section}) {
        std::string value = "untouched";
        if (platform::ReadRegistryValue(key, "InstallLocation", value)) {
            FUZZ_CHECK(value.empty() || (value.front() != ' ' && value.back() != ' '), "an untrimmed value");
        } else {
            FUZZ_CHECK(value == "untouched", "a value not found was changed");
        }
    }
}

void CheckUserDirs(const std::string& input)
{
    fuzzsupport::WriteScratchFile(platform::UserConfigFolder() + "/user-dirs.dirs", input);
    for (const char* name : {"XDG_DOCUMENTS_DIR", "XDG_PICTURES_DIR"}) {
        const std::string folder = platform::XdgUserDir(name);
        FUZZ_CHECK(folder.empty() || folder[0] == '/', "a relative folder: " + fuzzsupport::Excerpt(folder));
        FUZZ_CHECK(folder.size() <= 1 || folder.back() != '/', "a folder with a trailing slash");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string input = fuzzsupport::InputText(data, size);
    CheckConfigKeys(input);
    CheckRegistry(input);
    CheckUserDirs(input);
    return 0;
}
