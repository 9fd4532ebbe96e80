// A program that ends while the desktop's notification service holds its answers: it shows a
// completed conversion's notice, says "DELIVERED", and ends as the program does once a quit is
// allowed when its standard input closes. Its test runs it under valgrind's memcheck.
#include "ApplicationEnd.h"
#include "gui/WinSystemNotificationCenter.h"

#include <QGuiApplication>
#include <QPixmap>
#include <QSocketNotifier>

#include <cerrno>
#include <cstdio>
#include <unistd.h>

int main(int argc, char** argv) {
    QGuiApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("TralumeUnansweredNotices"));
    QPixmap picture(8, 8);
    picture.fill(Qt::darkCyan);
    Gui::Win::WinSystemNotificationCenter::instance().deliver(
        {QStringLiteral("Conversion is completed"), QString(), QStringLiteral("a.mkv"), picture});

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &application, [&input] {
        char buffer[64];
        const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (got > 0 || (got < 0 && (errno == EINTR || errno == EAGAIN))) return;
        input.setEnabled(false);
        Gui::ApplicationEnd::begin();
        QCoreApplication::quit();
    });
    std::puts("DELIVERED");
    std::fflush(stdout);
    return application.exec();
}
