// Text from outside reaches the converter's window through the real services and loads nothing:
// notices from the message feed and an advertisement whose text names local files, a pipe,
// devices, tinted pictures at poster size, CSS and table backgrounds, 22 nested tables and a
// 1 MB word, and notices built to crash or hold the window (background pictures in spans, style
// sheets over deep nesting, column spans, grids of tens of thousands of cells, alone and nested,
// tens of thousands of nested elements), leave every file unread, the GUI thread answering within
// a bound of its processor time (a hang stops the test) and memory flat, and the notice's id
// stored; a file named with markup shows its name as it is.
#include "ApplicationQmlTypes.h"
#include "Dialog.h"
#include "GuiQmlTypes.h"
#include "MultimediaQmlTypes.h"
#include "MvvmQmlTypes.h"
#include "NotificationQmlTypes.h"
#include "feedback/Ad.h"
#include "feedback/Advertisement.h"

#include "alsa_device.h"
#include "hang_guard.h"
#include "hostile_rich_text.h"
#include "installed_translation.h"
#include "isolated_home.h"
#include "main_view_model_support.h"
#include "media_item_support.h"
#include "main_window_test.h"
#include "qml_scene.h"
#include "resident_memory.h"
#include "temp_folder.h"
#include "thread_cpu_time.h"

#include <QFile>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPixmap>
#include <QQuickView>
#include <QSettings>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace tralume::test;

namespace {

isolated_home home;
alsa_device device(alsa_device::null_device());

QString q(const std::string& s) { return QString::fromStdString(s); }

// Every open of a file in a folder, as the kernel reports it.
class open_watch {
public:
    explicit open_watch(const std::string& folder) : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        if (fd_ >= 0) inotify_add_watch(fd_, folder.c_str(), IN_OPEN | IN_ACCESS);
    }
    ~open_watch() {
        if (fd_ >= 0) close(fd_);
    }
    bool watching() const { return fd_ >= 0; }
    // The names opened or read since the last call.
    QStringList take() {
        QStringList names;
        alignas(inotify_event) char buffer[4096];
        for (ssize_t n; (n = read(fd_, buffer, sizeof buffer)) > 0;) {
            for (char* at = buffer; at < buffer + n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(at);
                names << (event->len ? QString::fromUtf8(event->name) : QStringLiteral("(the folder)"));
                at += sizeof(inotify_event) + event->len;
            }
        }
        return names;
    }

private:
    int fd_;
};

class WindowOutsideText : public main_window_test {
protected:
    // The main window over the view model, drawn once.
    bool open() {
        model = scene.make(q(outputs.path()));
        if (!show_main_window()) return false;
        view->grabWindow();
        return true;
    }

    // The advertisement service as the start-up makes it before the window; its feed is idle and
    // the test hands it what it would deliver.
    corvane::http::HttpApplicationContext adContext;
    QSharedPointer<Feedback::Advertisement> advertisement =
        Feedback::Advertisement::create(adContext, QStringLiteral("tralume"), QStringLiteral("1.0"), QString());
};

// The message feed with one message, as its server would answer.
corvane::http::HttpResponseData feedWith(const QString& id, const QString& content) {
    corvane::http::HttpResponseData response;
    response.content = QStringLiteral("<messages><message><id>%1</id><title>News</title><content>%2</content></message></messages>")
                           .arg(id, content.toHtmlEscaped())
                           .toStdString();
    return response;
}

TEST_F(WindowOutsideText, HostileNoticesAndAnAdvertisementLoadNothing) {
    temp_folder pictures;
    const std::string pipe = pictures / "pipe.png";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    const std::string picture = pictures / "picture.png";
    QImage red(8, 8, QImage::Format_RGB32);
    red.fill(Qt::red);
    ASSERT_TRUE(red.save(q(picture)));
    const QString pipeUrl = QUrl::fromLocalFile(q(pipe)).toString();
    const QString pictureUrl = QUrl::fromLocalFile(q(picture)).toString();

    QString tinted;
    for (int i = 0; i < 30; ++i)
        tinted += QStringLiteral("<img src=\"image://tinted/ff%1/4096x4096/qrc%3A%2Fimage%2Fbin.png\">")
                      .arg(i, 6, 16, QLatin1Char('0'));
    const QString table = QStringLiteral("<table><tr><td>"), tableEnd = QStringLiteral("</td></tr></table>");
    struct Case {
        std::string id;
        QString content;
    };
    std::vector<Case> cases = {
        {"files", QStringLiteral("<img src=\"%1\"><img src=\"file:///dev/ptmx\"><img src=\"file:///dev/zero\">"
                                 "<img src=\"%2\" width=\"400\" height=\"400\">")
                      .arg(pipeUrl, pictureUrl)},
        {"tinted", tinted},
        {"css", QStringLiteral("<p style=\"background-image: url(%1)\">a</p><p><span style=\"background: url('%2')\">b"
                               "</span></p><div style=\"background-image: url(file:///dev/zero)\">c</div>")
                    .arg(pipeUrl, pictureUrl)},
        {"backgrounds", QStringLiteral("<body background=\"file:///dev/ptmx\"><table background=\"%1\"><tr>"
                                       "<td background=\"%2\">d</td></tr></table></body>")
                            .arg(pipeUrl, pictureUrl)},
        {"nested", table.repeated(22) + QStringLiteral("deep") + tableEnd.repeated(22)},
        {"word", QString(1000000, QLatin1Char('w'))},
    };
    int hostile = 0;
    for (const hostile_rich_text& text : hostile_rich_texts())
        cases.push_back({"hostile-" + std::to_string(++hostile) + " (" + text.what + ")", text.html});

    ASSERT_TRUE(open());
    open_watch reads(pictures.path());
    ASSERT_TRUE(reads.watching());
    const long before = resident_kilobytes();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const QString id = QStringLiteral("outside-") + QString::fromStdString(c.id.substr(0, c.id.find(' ')));
        {
            // From the feed's arrival to the drawn window.
            hang_guard guard("a notice with " + c.id, rich_text_hang_limit);
            const auto start = thread_cpu_time();
            scene.messageCenter->onFeedDownloaded(feedWith(id, c.content));
            view->grabWindow();
            const auto spent = thread_cpu_time() - start;
            EXPECT_LT(spent, rich_text_cost_bound);
        }
        ASSERT_FALSE(scene.notices().empty());
        EXPECT_EQ(scene.notices().front()->title(), QStringLiteral("News"));
        EXPECT_TRUE(named("notificationDescription") && named("notificationDescription")->isVisible());
        EXPECT_TRUE(QSettings().value(QStringLiteral("MessageCenter/") + id).toBool()) << "the notice's id is stored";
        EXPECT_EQ(reads.take(), QStringList());
    }

    QString everything;
    for (const Case& c : cases) everything += c.content;
    Feedback::Ad ad;
    ad.valid = true;
    ad.id = QStringLiteral("outside");
    ad.url = QStringLiteral("https://ads.example.test/");
    ad.text = everything;
    ad.banner = QPixmap::fromImage(red.scaled(40, 10));
    {
        hang_guard guard("an advertisement", rich_text_hang_limit);
        emit advertisement->retreived(ad);
        view->grabWindow();
    }
    EXPECT_TRUE(named("banner") && named("banner")->isVisible());
    EXPECT_EQ(reads.take(), QStringList());
    // Hundreds of megabytes a picture before the text was bounded.
    EXPECT_LT(resident_kilobytes() - before, 256 * 1024);
}

// Markup in a file's name is part of the name (a name holds no "/", so no closing tag): its row,
// the notice of its conversion and the player show it as it is, as wide as its own characters.
TEST_F(WindowOutsideText, AFileNamedWithMarkupShowsItsName) {
    const QString name = QStringLiteral("<h1><b>x<b>.mp4");
    ASSERT_TRUE(open());
    ASSERT_TRUE(model->addItem(q(sound_named(outputs, name.toStdString()))));
    // As wide as the name itself in the item's font: markup drawn as such would be narrower.
    const auto showsAsItIs = [&](QQuickItem* text, const QString& shown) {
        const QFontMetricsF metrics(text->property("font").value<QFont>());
        return qAbs(text->implicitWidth() - metrics.horizontalAdvance(shown)) < 2.0;
    };
    ASSERT_TRUE(settle([&] { return model->items()->count() == 1; }));
    const auto item = main_scene::item(*model, 0);
    const QString shownName = item->title();
    ASSERT_TRUE(shownName.startsWith(QStringLiteral("<h1><b>x<b>"))) << shownName.toStdString();
    QQuickItem* title = nullptr;
    ASSERT_TRUE(settle([&] {
        for (QQuickItem* row : itemsTopFirst(view->contentItem(), QStringLiteral("mediaItem")))
            if (QQuickItem* text = findItem(row, QStringLiteral("title")); text && text->property("text") == shownName)
                title = text;
        return title != nullptr;
    }));
    EXPECT_TRUE(showsAsItIs(title, shownName)) << title->implicitWidth();

    ASSERT_TRUE(wait_until([&] { return item->state() == ViewModel::MediaItem::DoneState; }));
    QQuickItem* notice = nullptr;
    ASSERT_TRUE(settle([&] { return (notice = named("notificationDescription")) != nullptr; }));
    EXPECT_TRUE(showsAsItIs(notice, shownName)) << notice->implicitWidth();

    item->play();
    QQuickItem* playing = named("playerTitle");
    ASSERT_TRUE(playing);
    ASSERT_TRUE(settle([&] { return playing->property("text").toString().endsWith(shownName); }));
    EXPECT_TRUE(showsAsItIs(playing, QStringLiteral("   ") + shownName)) << playing->implicitWidth();
    item->pause();
}

}  // namespace
