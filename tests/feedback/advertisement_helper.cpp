// An application with the advertisement service that asks for banners and quits a set time
// later, while they are still fetched and decoded, and ends as a program does: the service
// first, then the application, then the HTTP context. Arguments: the feed's address, the
// requests to make, and the milliseconds from the requests to the quit. Prints "asked" once it
// has asked.
#include "Advertisement.h"
#include "HttpApplicationContext.h"

#include <QGuiApplication>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    corvane::http::HttpApplicationContext context;
    QGuiApplication app(argc, argv);
    if (argc != 4) return 2;
    const int requests = std::atoi(argv[2]);
    const int quitAfter = std::atoi(argv[3]);
    const QSharedPointer<Feedback::Advertisement> service =
        Feedback::Advertisement::create(context, QStringLiteral("tralume"), QStringLiteral("3.0.1.936"),
                                        QString::fromLocal8Bit(argv[1]));
    QObject::connect(service.data(), &Feedback::Advertisement::initialized, &app, [&] {
        for (int i = 0; i < requests; ++i) service->retreiveIgnoringRestrictions();
        std::printf("asked\n");
        std::fflush(stdout);
        QTimer::singleShot(quitAfter, &app, &QCoreApplication::quit);
    });
    return app.exec();
}
