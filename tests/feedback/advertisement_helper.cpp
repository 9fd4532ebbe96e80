// An application with the advertisement service that asks for banners and quits while they are
// still fetched and decoded, and ends as a program does: the service first, then the
// application, then the HTTP context. Arguments: the feed's address, the requests to make, when
// to quit (the milliseconds from the requests, or "decoding": once every banner is handed to
// the banner thread and one decode has begun), and optionally an address to ask once the event
// loop has ended (which lets a held banner come). Prints "asked" once it has asked. With
// "decoding" or an address, it then waits, after the loop, until the banner thread has had
// every banner that comes and is idle, and prints the decodes begun after the quit was asked
// for as "decodes after the quit: N".
#include "Advertisement.h"
#include "HttpApplicationContext.h"
#include "HttpDownloaderHelper.h"

#include <QGuiApplication>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace {

// Polls the banner thread until `done` holds; false after a minute, which only stops a hang.
template <typename Done>
bool waitFor(Done done) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!done(Feedback::detail::bannerDecodes())) {
        if (std::chrono::steady_clock::now() > limit) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    corvane::http::HttpApplicationContext context;
    QGuiApplication app(argc, argv);
    if (argc != 4 && argc != 5) return 2;
    const int requests = std::atoi(argv[2]);
    const bool whileDecoding = std::strcmp(argv[3], "decoding") == 0;
    const int quitAfter = std::atoi(argv[3]);
    const QSharedPointer<Feedback::Advertisement> service =
        Feedback::Advertisement::create(context, QStringLiteral("tralume"), QStringLiteral("3.0.1.936"),
                                        QString::fromLocal8Bit(argv[1]));
    // The decodes begun when the quit is asked for.
    int begunAtQuit = 0;
    const auto quit = [&] {
        begunAtQuit = Feedback::detail::bannerDecodes().begun;
        app.quit();
    };
    QTimer decoding;
    QObject::connect(&decoding, &QTimer::timeout, &app, [&] {
        const Feedback::detail::BannerDecodes decodes = Feedback::detail::bannerDecodes();
        if (decodes.handed == requests && decodes.begun >= 1) quit();
    });
    QObject::connect(service.data(), &Feedback::Advertisement::initialized, &app, [&] {
        for (int i = 0; i < requests; ++i) service->retreiveIgnoringRestrictions();
        std::printf("asked\n");
        std::fflush(stdout);
        if (whileDecoding)
            decoding.start(1);
        else
            QTimer::singleShot(quitAfter, &app, quit);
    });
    const int status = app.exec();
    if (!whileDecoding && argc == 4) return status;
    int expected = whileDecoding ? requests : 0;
    if (argc == 5) {
        corvane::http::HttpDownloaderHelper release(context);
        release.request(argv[4], false);
        expected = requests;
    }
    if (!waitFor([&](const Feedback::detail::BannerDecodes& decodes) {
            return decodes.handed >= expected && !decodes.busy;
        }))
        return 3;
    std::printf("decodes after the quit: %d\n", Feedback::detail::bannerDecodes().begun - begunAtQuit);
    std::fflush(stdout);
    return status;
}
