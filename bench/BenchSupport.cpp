#include "BenchSupport.h"

#include <tinyxml.h>

#include "Nxutils_win.h"

namespace benchsupport {

bool BareSave(TiXmlDocument& document, const std::string& path)
{
    TiXmlPrinter printer;
    printer.SetIndent("    ");
    printer.SetLineBreak("\r\n");
    document.Accept(&printer);
    return WriteWholeFile(path, printer.Str(), true);
}

}  // namespace benchsupport
