// TinyXML's bare load of a file as a whole process: the floor the start-up
// benchmark measures the program against. It loads the file named as its
// argument, says so on TARNWICK_READY_FD as the program does when it is
// ready, and then keeps the document until it is ended, so that its resident
// memory is read the same way as the program's.
#include <csignal>
#include <cstdio>

#include <tinyxml.h>

#include "ReadyReport.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FILE\n", argv[0]);
        return 2;
    }
    // The ending signals wait until the document is there.
    sigset_t ending;
    sigemptyset(&ending);
    sigaddset(&ending, SIGTERM);
    sigaddset(&ending, SIGINT);
    sigprocmask(SIG_BLOCK, &ending, nullptr);

    TiXmlDocument document;
    if (!document.LoadFile(argv[1])) {
        std::fprintf(stderr, "%s: %s\n", argv[1], document.ErrorDesc());
        return 1;
    }
    if (!platform::ReportReadyIfAsked())
        return 1;
    int signal = 0;
    sigwait(&ending, &signal);
    return 0;
}
