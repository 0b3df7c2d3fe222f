// The settings file, Tarnwick.ini: whatever it holds, reading ends; every
// window placement read from it is one a window's rectangle can take without
// overflow; what the program writes of it reads back as the same file and the
// same settings, through the text and through the file on disk alike.
#include <string>

#include "FuzzSupport.h"
#include "IniFile.h"
#include "Settings.h"

namespace {

void CheckPlacement(const WindowPlacement& p, const char* which)
{
    if (!p.valid)
        return;
    const std::string shown = std::string(which) + ": " + FormatPlacement(p);
    FUZZ_CHECK(p.width > 0 && p.height > 0, shown);
    FUZZ_CHECK(p.width <= kPlacementLimit && p.height <= kPlacementLimit, shown);
    FUZZ_CHECK(p.x >= -kPlacementLimit && p.x <= kPlacementLimit, shown);
    FUZZ_CHECK(p.y >= -kPlacementLimit && p.y <= kPlacementLimit, shown);
}

// The first difference between two settings, or the empty text.
std::string Difference(const Settings& a, const Settings& b)
{
    if (a.lastLogFileName != b.lastLogFileName)
        return "last log: " + fuzzsupport::Excerpt(a.lastLogFileName) + " / " + fuzzsupport::Excerpt(b.lastLogFileName);
    if (a.activePage != b.activePage)
        return "page: " + fuzzsupport::Excerpt(a.activePage) + " / " + fuzzsupport::Excerpt(b.activePage);
    if (a.lastEditedItemFile != b.lastEditedItemFile)
        return "last edited item file";
    if (!(a.mainPlacement == b.mainPlacement))
        return "main placement: " + FormatPlacement(a.mainPlacement) + " / " + FormatPlacement(b.mainPlacement);
    if (!(a.optionsPlacement == b.optionsPlacement))
        return "options placement";
    if (a.options.excludedItemFiles != b.options.excludedItemFiles) {
        std::string lines;
        for (const std::string& line : a.options.excludedItemFiles)
            lines += "[" + fuzzsupport::Excerpt(line) + "]";
        lines += " / ";
        for (const std::string& line : b.options.excludedItemFiles)
            lines += "[" + fuzzsupport::Excerpt(line) + "]";
        return "excluded item files: " + lines;
    }
    if (!(a.options == b.options))
        return "options";
    if (a.recentLogs.Items() != b.recentLogs.Items())
        return "recent logs";
    if (a.recentItemFiles.Items() != b.recentItemFiles.Items())
        return "recent item files";
    return std::string();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string input = fuzzsupport::InputText(data, size);

    // The file text of what was read reads back as the same file.
    IniFile ini;
    ini.FromText(input);
    const std::string text = ini.ToText();
    IniFile again;
    again.FromText(text);
    FUZZ_CHECK(again.ToText() == text, fuzzsupport::Excerpt(text) + " became " + fuzzsupport::Excerpt(again.ToText()));

    Settings read;
    read.Load(ini);
    CheckPlacement(read.mainPlacement, "main window");
    CheckPlacement(read.optionsPlacement, "options dialog");

    // What the program writes of the settings gives them back.
    IniFile written;
    written.FromText(input);
    read.Save(written);
    Settings back;
    back.Load(written);
    std::string difference = Difference(read, back);
    FUZZ_CHECK(difference.empty(), "written and read again: " + difference);

    // The same through the file, as start-up reads it and the exit writes it.
    const std::string path = fuzzsupport::ScratchPath("Tarnwick.ini");
    fuzzsupport::WriteScratchFile(path, input);
    Settings fromFile;
    FUZZ_CHECK(LoadSettingsFile(path, fromFile), "the file could not be read");
    difference = Difference(read, fromFile);
    FUZZ_CHECK(difference.empty(), "read from the file: " + difference);
    std::string error;
    FUZZ_CHECK(SaveSettingsFile(path, fromFile, &error), error);
    Settings reread;
    FUZZ_CHECK(LoadSettingsFile(path, reread), "the written file could not be read");
    difference = Difference(read, reread);
    FUZZ_CHECK(difference.empty(), "saved and loaded: " + difference);
    return 0;
}
