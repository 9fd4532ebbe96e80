// A program that starts crash reporting like the shell does and then crashes as it is told:
// crash_helper <crash folder> <upload url> segv|abort|exit. It prints "READY" before it crashes.
#include "CrashReporting.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc != 4) return 2;
    // The handler inherits the error output: its lines reach whoever reads ours.
    dup2(STDOUT_FILENO, STDERR_FILENO);
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("TralumeTest"));
    QCoreApplication::setApplicationName(QStringLiteral("CrashHelper"));
    QCoreApplication::setApplicationVersion(QStringLiteral("1.2.3.4"));
    AppUtils::startCrashHandler(QString::fromUtf8(argv[1]), QString::fromUtf8(argv[2]), {});
    std::printf("READY\n");
    std::fflush(stdout);
    if (std::strcmp(argv[3], "segv") == 0) {
        int* volatile nowhere = nullptr;
        *nowhere = 1;
    } else if (std::strcmp(argv[3], "abort") == 0) {
        std::abort();
    }
    return 0;
}
