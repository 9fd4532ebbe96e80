// The family's media row control and notice view: the state table, the progress ring as drawn, the notice's buttons, its texts after the notice has gone, markup in its title and buttons shown as typed, and pictures and tints without shader effects where none can be drawn.
#include "GuiQmlTypes.h"
#include "qstring_print.h"
#include "NotificationQmlTypes.h"
#include "UserNotification.h"
#include "UserNotificationAction.h"
#include "UserNotificationCenter.h"

#include "feedback_test_support.h"
#include "isolated_home.h"
#include "path_log_server.h"
#include "qml_scene.h"
#include "temp_folder.h"

#include <QColor>
#include <QFont>
#include <QFile>
#include <QImage>
#include <QPointer>
#include <QQmlExpression>
#include <QSignalSpy>
#include <QTest>
#include <QtMath>

#include <gtest/gtest.h>

#include <algorithm>

using namespace tralume::test;

namespace {

// A global, so it is constructed before main() runs and stays in place for all the tests of this
// program.
isolated_home home;

// Registers both sets of QML types once per suite; the notice tests inherit this through
// NoticeView. There is no shared scene here: each test builds its own in its body, because the
// sources differ.
class PelorinViews : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        Gui::registerGuiQmlTypesStartup();
        Notification::registerNotificationQmlTypes();
    }
};

// Handed to each scene in these tests as the step that prepares its engine, so that the controls
// find a theme.
auto brisel = [](QQmlEngine& engine) { installBriselTheme(engine); };

// A media row control of `size` pixels with actions that count their triggers.
QByteArray itemControl(int size) {
    // arg() replaces every %1, including the two inside counter(). With size 40 the script reads
    // counted('40') and replace("40", name), which still puts the action's name in place. The
    // JavaScript replace() changes only the first match, so the size must not be a number that
    // occurs earlier in that string: 15 would hit the "2.15" of the import.
    return QStringLiteral(R"(
import QtQuick 2.15
import corvane.pelorin 1.0 as Pelorin
Item {
    width: 800
    height: 600
    property var counts: ({})
    property alias control: control
    function counter(name) {
        return Qt.createQmlObject("import QtQml 2.15; QtObject { function trigger() { counted('%1') } signal counted(string name) }"
                                  .replace("%1", name), this);
    }
    property var actions: ["cancel", "download", "restart", "pause", "play"].map(function (name) {
        var action = counter(name);
        action.counted.connect(function (n) { var c = counts; c[n] = (c[n] || 0) + 1; counts = c; });
        return action;
    })
    Pelorin.MediaItemControl {
        id: control
        objectName: "control"
        width: %1
        height: %1
        cancelAction: actions[0]
        downloadAction: actions[1]
        restartAction: actions[2]
        pauseAction: actions[3]
        playAction: actions[4]
    }
    function states() {
        return [Pelorin.MediaItemControl.BusyState, Pelorin.MediaItemControl.DownloadState,
                Pelorin.MediaItemControl.RestartState, Pelorin.MediaItemControl.ErrorState,
                Pelorin.MediaItemControl.PlayingState, Pelorin.MediaItemControl.PausedState, -1];
    }
}
)")
        .arg(size)
        .toUtf8();
}

// The item must already have its size. With a width and height of zero the click would land on its
// top left corner.
void clickCentre(QQuickWindow& window, QQuickItem* item) {
    const QPointF middle = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(&window, Qt::LeftButton, Qt::NoModifier, middle.toPoint());
}

}  // namespace

// Runs one control through all its states in turn, so each row also checks that nothing of the
// previous state is left. The state values come from the QML enumeration through states(), which
// keeps their numbers out of the C++ code.
TEST_F(PelorinViews, MediaItemControlStateTable) {
    qml_window_scene view(itemControl(40), brisel);
    ASSERT_TRUE(view.ready()) << view.errors.toStdString();
    QVariant statesValue;
    QMetaObject::invokeMethod(view.root.data(), "states", Q_RETURN_ARG(QVariant, statesValue));
    const QVariantList states = statesValue.toList();
    // The loop below indexes this list and the case table together, so their lengths have to
    // agree.
    ASSERT_EQ(states.size(), 7);
    QQuickItem* control = view.item(QStringLiteral("control"));
    QQuickItem* layer = view.item(QStringLiteral("layer"));
    QQuickItem* button = view.item(QStringLiteral("centreButton"));
    QQuickItem* mark = view.item(QStringLiteral("errorMark"));
    QQuickItem* ring = view.item(QStringLiteral("progressRing"));
    ASSERT_TRUE(control && layer && button && mark && ring);

    // A null action means that the centre button is hidden in that state; the icon is then not
    // compared.
    struct Case {
        double layer;
        const char* icon;
        const char* action;
        bool error;
    };
    // The rows follow the order of the list in states(): busy, download, restart, error, playing,
    // paused, and last -1, which is none of the named states and expects a transparent layer.
    const Case cases[] = {
        {0.6, "qrc:/image/cross.png", "cancel", false},
        {0.6, "qrc:/image/download-minimal.png", "download", false},
        {0.6, "qrc:/image/restart.png", "restart", false},
        {0.4, "", nullptr, true},
        {0.4, "qrc:/image/pause.png", "pause", false},
        {0.2, "qrc:/image/play.png", "play", false},
        {0, "", nullptr, false},
    };
    for (int i = 0; i < 7; ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(i);
        control->setProperty("itemState", states[i]);
        EXPECT_DOUBLE_EQ(layer->opacity(), c.layer);
        EXPECT_EQ(button->isVisible(), c.action != nullptr);
        EXPECT_EQ(mark->isVisible(), c.error);
        // Only the first row, the busy state, shows the ring.
        EXPECT_EQ(ring->isVisible(), i == 0);
        // A hidden button has no icon to compare and cannot take the click.
        if (!c.action) continue;
        EXPECT_EQ(button->property("iconSource").toUrl(), QUrl(QString::fromLatin1(c.icon)));
        clickCentre(view.window, button);
        // The counts are not reset between rows, but each action belongs to one row only, so
        // exactly 1 is right. A click that reached a later row's action by mistake would fail
        // twice: its own count stays 0, and the later one reaches 2.
        EXPECT_EQ(view.root->property("counts").toMap().value(QString::fromLatin1(c.action)).toInt(), 1) << c.action;
    }
    // The error layer is the error colour, the others black.
    control->setProperty("itemState", states[3]);
    EXPECT_NE(layer->property("color").value<QColor>(), QColor(Qt::black));
    control->setProperty("itemState", states[0]);
    EXPECT_EQ(layer->property("color").value<QColor>(), QColor(Qt::black));
}

// Reads single pixels on the ring to check where the white arc starts, in which direction it runs
// and where it ends. The control is 200 pixels wide, so the line is broad enough for a sample to
// lie well inside it.
TEST_F(PelorinViews, ProgressRingAsDrawn) {
    qml_window_scene view(itemControl(200), brisel);
    ASSERT_TRUE(view.ready()) << view.errors.toStdString();
    QVariant statesValue;
    QMetaObject::invokeMethod(view.root.data(), "states", Q_RETURN_ARG(QVariant, statesValue));
    QQuickItem* control = view.item(QStringLiteral("control"));
    // Index 0 is the busy state, the one in which the ring is visible.
    control->setProperty("itemState", statesValue.toList().at(0));
    // On the ring's middle line: line 10, radius floor(90 - 5) = 85 around (100, 100).
    auto pixelAt = [&](const QImage& image, double clockwiseFromTwelve) {
        // Screen y grows downwards, so a growing angle already runs clockwise; taking off 90 moves
        // the zero from three o'clock to twelve. So 0 gives the pixel (100, 15), 90 gives (185,
        // 100) and 45 gives (160, 40).
        const double angle = qDegreesToRadians(clockwiseFromTwelve - 90);
        return image.pixelColor(qRound(100 + 85 * std::cos(angle)), qRound(100 + 85 * std::sin(angle)));
    };
    // Not an exact comparison, so that small rounding in the painting does not matter.
    auto white = [](const QColor& c) { return c.red() > 240 && c.green() > 240 && c.blue() > 240; };
    // The canvas as painted, read back through its own image (the software scene graph
    // of the offscreen tests cannot grab a window).
    QQuickItem* ring = view.item(QStringLiteral("progressRing"));
    // A canvas repaints some time after the property changes, so this polls until the caller's
    // condition holds for the image. When the wait runs out, the last image read is returned all
    // the same, and the expectations that follow decide.
    auto grabbed = [&](double progress, const std::function<bool(const QImage&)>& ready) {
        control->setProperty("progress", progress);
        QImage image;
        settle([&] {
            // The ring is the scope object, so the unqualified toDataURL resolves to the canvas's
            // own method.
            QQmlExpression readBack(qmlContext(ring), ring, QStringLiteral("toDataURL('image/png')"));
            const QString text = readBack.evaluate().toString();
            // A data URL carries its base64 part after the first comma. If there is no comma,
            // indexOf() returns -1 and the whole text is decoded; an empty text gives a null image
            // and the polling goes on.
            image = QImage::fromData(QByteArray::fromBase64(text.mid(text.indexOf(',') + 1).toLatin1()), "PNG");
            return !image.isNull() && ready(image);
        });
        return image;
    };
    // 25 %: white from 12 to 3 o'clock, grey after it.
    QImage quarter = grabbed(25, [&](const QImage& image) { return white(pixelAt(image, 45)); });
    // 25 % is a quarter turn, 90 degrees. The samples at 10, 80 and 100 keep 10 degrees away from
    // the ends of the arc, where smoothed edges would blur the answer.
    EXPECT_TRUE(white(pixelAt(quarter, 10)));
    EXPECT_TRUE(white(pixelAt(quarter, 80)));
    EXPECT_FALSE(white(pixelAt(quarter, 100)));
    EXPECT_FALSE(white(pixelAt(quarter, 180)));
    // The grey is taken from the drawing rather than written down here, so the theme may change
    // it. It also serves as the reference for the empty ring below.
    const QColor grey = pixelAt(quarter, 180);
    EXPECT_EQ(pixelAt(quarter, 270), grey);
    // 0 %: only the grey circle.
    QImage none = grabbed(0, [&](const QImage& image) { return !white(pixelAt(image, 45)); });
    // The first three angles were white at 25 %, so they show that the old arc was wiped, not
    // painted over.
    for (double at : {10.0, 45.0, 80.0, 180.0, 300.0}) EXPECT_EQ(pixelAt(none, at), grey) << at;
}

// Adds a notification centre to the base fixture, new for each test. A test takes a notice object
// from notify() and sets it as the view's "viewModel"; the centre keeps charge of the notice,
// which can disappear once it is closed.
class NoticeView : public PelorinViews {
protected:
    void SetUp() override {
        center = Notification::ViewModel::UserNotificationCenter::create();
        center->setSystemNotificationsEnabled(false);
    }
    // Shows a notice with the given action titles (empty: none) and returns its object.
    QObject* notify(const QString& title, const QString& description, const QString& first, const QString& second) {
        Notification::ViewModel::UserNotificationData data;
        data.title = title;
        data.description = description;
        data.pin = true;
        if (!first.isEmpty())
            data.firstAction = new Notification::ViewModel::UserNotificationAction(first, "https://example.org/1", false);
        if (!second.isEmpty())
            data.secondAction = new Notification::ViewModel::UserNotificationAction(second, "https://example.org/2", false);
        // The data is moved away here and must not be used afterwards.
        center->showNotification(std::move(data));
        auto* model = center->userNotificationList();
        // Row 0 is read straight after showing, so this relies on the newest notice standing
        // first. Tests that show several notices in a row depend on that order.
        return model->data(model->index(0), Base::NotifyListModel::ObjectRole).value<QObject*>();
    }
    // A member, while the scenes are local to the test bodies: the view is destroyed before the
    // centre whose notices it refers to.
    QSharedPointer<Notification::ViewModel::UserNotificationCenter> center;
};

// The view starts without a model; each test assigns one after loading. The offset of 100 means
// that item and window coordinates differ, so clicks have to be mapped.
const char* const noticeScene = R"(
import QtQuick 2.15
import corvane.pelorin 1.0 as Pelorin
Item {
    width: 800
    height: 600
    property alias notice: notice
    Pelorin.UserNotificationView { id: notice; objectName: "view"; x: 100; y: 100; width: 348 }
}
)";

// Puts four notices in turn on the same view, so the buttons must appear and disappear as the
// model changes, not only when the view is created.
TEST_F(NoticeView, ActionButtonsFollowTheActions) {
    qml_window_scene view(noticeScene, brisel);
    ASSERT_TRUE(view.ready()) << view.errors.toStdString();
    QQuickItem* card = view.item(QStringLiteral("view"));
    QQuickItem* row = view.item(QStringLiteral("notificationActions"));
    QQuickItem* first = view.item(QStringLiteral("firstActionButton"));
    QQuickItem* second = view.item(QStringLiteral("secondActionButton"));
    ASSERT_TRUE(card && row && first && second);

    struct Case {
        const char* first;
        const char* second;
        bool row, firstShown, secondShown;
    };
    // The row is expected to be visible as soon as either action exists. The second button is
    // shown alone in one case and beside the first in another, and must sit at the right edge in
    // both.
    for (const Case& c : {Case{"", "", false, false, false}, Case{"", "Later", true, false, true},
                          Case{"Open", "Later", true, true, true}, Case{"Open", "", true, true, false}}) {
        SCOPED_TRACE(std::string(c.first) + "|" + c.second);
        QObject* notice = notify("Title", "Text", QString::fromLatin1(c.first), QString::fromLatin1(c.second));
        card->setProperty("viewModel", QVariant::fromValue(notice));
        EXPECT_EQ(row->isVisible(), c.row);
        EXPECT_EQ(first->isVisible(), c.firstShown);
        EXPECT_EQ(second->isVisible(), c.secondShown);
        if (c.secondShown)  // at the right of the row
            EXPECT_DOUBLE_EQ(second->x() + second->width(), row->width());
    }
}

TEST_F(NoticeView, ActionButtonsAreUnderlinedWidelySpacedInTheFourthHeadingSize) {
    qml_window_scene view(noticeScene, brisel);
    ASSERT_TRUE(view.ready()) << view.errors.toStdString();
    view.item(QStringLiteral("view"))->setProperty("viewModel", QVariant::fromValue(notify("Title", "Text", "Open", "Later")));
    // Created in the scene's own engine, so it reads the very theme that the buttons use. It is
    // declared after the view and so goes before that engine does.
    QScopedPointer<QObject> metrics(createQml(view.engine, "import QtQml 2.15\nimport corvane.gui 1.1 as Gui\n"
                                                           "QtObject { property int h4: Gui.Theme.textMetrics.h4PixelSize\n"
                                                           "property int plain: Gui.Theme.textMetrics.pixelSize }"));
    ASSERT_TRUE(metrics);
    const int h4 = metrics->property("h4").toInt();
    // If both sizes were equal, a button drawn in the plain size would pass the comparison below.
    ASSERT_NE(h4, metrics->property("plain").toInt()) << "the theme tells the two sizes apart";
    for (const char* name : {"firstActionButton", "secondActionButton"}) {
        SCOPED_TRACE(name);
        QQuickItem* button = view.item(QString::fromLatin1(name));
        ASSERT_TRUE(button);
        // What the button's label draws with.
        QQuickItem* label = nullptr;
        std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
            // Finds the label by a property that text items have, whatever type the button builds
            // it from. The first match in depth-first order is kept.
            if (!label && item->metaObject()->indexOfProperty("textFormat") >= 0) label = item;
            for (QQuickItem* child : item->childItems()) walk(child);
        };
        walk(button);
        ASSERT_TRUE(label);
        const QFont font = label->property("font").value<QFont>();
        EXPECT_TRUE(font.underline());
        // In 64ths, 0.8 becomes 51/64, about 0.797, which is well within the tolerance of one
        // step.
        EXPECT_NEAR(font.letterSpacing(), 0.8, 1.0 / 64);  // kept in 64ths of a pixel
        EXPECT_EQ(font.pixelSize(), h4);
        EXPECT_EQ(font.capitalization(), QFont::MixedCase);
    }
}

// Notice icons are tinted with the text colour: only their alpha survives, so that alone must
// tell a tick, an "i", an "!" and a globe apart, at both resolutions.
TEST_F(NoticeView, TypeIconsKeepTheirShapesWhenTinted) {
    qml_window_scene view(noticeScene, brisel);
    ASSERT_TRUE(view.ready()) << view.errors.toStdString();
    QQuickItem* card = view.item(QStringLiteral("view"));
    QQuickItem* icon = view.item(QStringLiteral("notificationIcon"));
    ASSERT_TRUE(card && icon);
    // With a fully transparent tint colour the view would not be tinting at all, and a check of
    // the alpha alone would have no point.
    EXPECT_NE(icon->property("color").value<QColor>().alpha(), 0) << "the view tints its icon";
    struct Case {
        int type;
        // The numbers are the values set as the view's "type"; the names serve only the failure
        // messages.
        const char* name;
    } cases[] = {{2, "Done"}, {1, "Information"}, {3, "Error"}, {0, "Web"}};
    for (int scale : {1, 2}) {
        SCOPED_TRACE(scale);
        QList<QImage> shapes;
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            card->setProperty("type", c.type);
            QString path = icon->property("source").toUrl().toString();
            ASSERT_TRUE(path.startsWith("qrc:/")) << path.toStdString();
            // Dropping "qrc" turns "qrc:/image/x.png" into ":/image/x.png", the form in which
            // QImage opens a resource.
            path = path.mid(3);
            // The larger picture is opened by its own name and must measure 48 by 48, twice the 24
            // of the plain one.
            if (scale == 2) path.replace(QLatin1String(".png"), QLatin1String("@2x.png"));
            const QImage image(path);
            ASSERT_FALSE(image.isNull()) << path.toStdString();
            EXPECT_EQ(image.size(), QSize(24, 24) * scale);
            // Keeps the alpha and drops the colours, as tinting does.
            const QImage shape = image.convertToFormat(QImage::Format_Alpha8);
            // Counts the pixels that are at least half opaque. For a 24 by 24 icon, 576 pixels,
            // the integer limits are 230 and 28: at most 229 covered, so it is no blot, and at
            // least 29, so it is not empty.
            int covered = 0;
            for (int y = 0; y < shape.height(); ++y)
                for (int x = 0; x < shape.width(); ++x) covered += qAlpha(shape.pixel(x, y)) >= 128;
            // A filled disc covers about 78 % of its square and shows nothing once tinted.
            EXPECT_LT(covered, shape.width() * shape.height() * 40 / 100) << path.toStdString();
            EXPECT_GT(covered, shape.width() * shape.height() * 5 / 100) << path.toStdString();
            shapes << shape;
        }
        // Compares each pair once, six pairs for four icons. The shapes stand in the order of the
        // cases, since a picture that fails to load ends the test, so the same index gives the
        // name.
        for (int a = 0; a < shapes.size(); ++a)
            for (int b = a + 1; b < shapes.size(); ++b) {
                // Counts pixels whose alpha differs by at least 128, so soft edges hardly matter.
                // At 24 by 24 the limit is 11 pixels, at 48 by 48 it is 46.
                int differing = 0;
                for (int y = 0; y < shapes[a].height(); ++y)
                    for (int x = 0; x < shapes[a].width(); ++x)
                        differing += std::abs(qAlpha(shapes[a].pixel(x, y)) - qAlpha(shapes[b].pixel(x, y))) >= 128;
                EXPECT_GT(differing, shapes[a].width() * shapes[a].height() * 2 / 100)
                    << cases[a].name << " and " << cases[b].name << " look alike";
            }
    }
}

// Leaves out the first action, so the click also shows that the second button is tied to the
// second action and not to whichever comes first.
TEST_F(NoticeView, ButtonTriggersItsActionAndCloseClosesTheNotice) {
    qml_window_scene view(noticeScene, brisel);
    ASSERT_TRUE(view.ready()) << view.errors.toStdString();
    QObject* notice = notify("Title", "Text", "", "Later");
    auto* typed = qobject_cast<Notification::ViewModel::UserNotification*>(notice);
    ASSERT_TRUE(typed && typed->secondAction());
    // Both spies have to be in place before the clicks, as they record only signals sent after
    // their creation.
    QSignalSpy triggered(typed->secondAction()->action(), &Base::Action::triggered);
    QSignalSpy closing(typed, &Notification::ViewModel::UserNotification::aboutToClose);
    view.item(QStringLiteral("view"))->setProperty("viewModel", QVariant::fromValue(notice));
    QQuickItem* second = view.item(QStringLiteral("secondActionButton"));
    // Until the row is laid out the button may have no width, and the click would miss its middle.
    ASSERT_TRUE(settle([&] { return second->width() > 0; }));
    clickCentre(view.window, second);
    EXPECT_EQ(triggered.count(), 1);
    clickCentre(view.window, view.item(QStringLiteral("notificationClose")));
    // Accepts more than one emission; what counts is that closing was announced.
    EXPECT_GE(closing.count(), 1);
}

TEST_F(NoticeView, TextsStayAfterTheNoticeHasGone) {
    qml_window_scene view(noticeScene, brisel);
    ASSERT_TRUE(view.ready()) << view.errors.toStdString();
    // The QPointer becomes null when the notice is deleted, which is how the wait below knows that
    // it has really gone.
    QPointer<QObject> notice = notify("Conversion is completed", "All files are ready", "Open", "");
    view.item(QStringLiteral("view"))->setProperty("viewModel", QVariant::fromValue(notice.data()));
    QMetaObject::invokeMethod(notice, "closeTriggered");
    ASSERT_TRUE(settle([&] { return notice.isNull(); })) << "the centre drops the notice";
    // The notice no longer exists here, so the title, description and button must come from what
    // the view itself has kept.
    EXPECT_EQ(view.item(QStringLiteral("notificationTitle"))->property("text").toString(), "Conversion is completed");
    // Looks only for the words, which leaves room for text or markup around them.
    EXPECT_TRUE(view.item(QStringLiteral("notificationDescription"))->property("text").toString().contains("All files are ready"));
    EXPECT_TRUE(view.item(QStringLiteral("firstActionButton"))->isVisible());
}

// A link in a feed message's description is opened only when it is a web address with a host:
// spellings that a pattern of an address's start lets through stay closed.
TEST_F(NoticeView, DescriptionLinksOpenOnlyWebAddressesWithAHost) {
    qml_window_scene view(noticeScene, brisel);
    ASSERT_TRUE(view.ready()) << view.errors.toStdString();
    // Covers the file and javascript schemes as well as the web ones, so a link opened by mistake
    // would turn up in the list instead of going unnoticed.
    tralume::test::url_recorder urls({QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("file"),
                                      QStringLiteral("javascript")});
    // The first six must stay closed: three have an empty host, one has no host part at all, and
    // two use other schemes. The two good ones come last on purpose; see the wait after the loop.
    for (const char* link : {"https:///host/x", "https://@/x", "HTTPS:///x", "https:evil", "file:///etc/passwd",
                             "javascript:alert(1)", "https://site.example.test/a", "HTTP://Site.example.test/b"}) {
        SCOPED_TRACE(link);
        Notification::ViewModel::UserNotificationData data;
        data.title = QStringLiteral("News");
        data.description = QStringLiteral("<a href=\"%1\">open</a> the page").arg(QString::fromLatin1(link));
        // Makes the description count as markup, so that the anchor becomes a link.
        data.richDescription = true;
        data.pin = true;
        center->showNotification(std::move(data));
        auto* model = center->userNotificationList();
        view.item(QStringLiteral("view"))->setProperty(
            "viewModel", model->data(model->index(0), Base::NotifyListModel::ObjectRole));
        QQuickItem* text = view.item(QStringLiteral("notificationDescription"));
        ASSERT_TRUE(text);
        // The description begins with the link, so a point 4 pixels from the left at half height
        // lies on it, as long as the text takes a single line.
        const QPointF onLink(4, text->height() / 2);
        QString at;
        QMetaObject::invokeMethod(text, "linkAt", Q_RETURN_ARG(QString, at), Q_ARG(qreal, onLink.x()), Q_ARG(qreal, onLink.y()));
        // Proves that the click will hit the link. Without this, a missed click would look just
        // like a link that was refused.
        ASSERT_EQ(at, QString::fromLatin1(link));
        QTest::mouseClick(&view.window, Qt::LeftButton, Qt::NoModifier, text->mapToScene(onLink).toPoint());
    }
    // The good links are clicked last, so once both have arrived the earlier clicks have been
    // handled too, and the exact comparison below covers them.
    ASSERT_TRUE(urls.wait_for(2));
    EXPECT_EQ(urls.opened, (QStringList{QStringLiteral("https://site.example.test/a"), QStringLiteral("http://site.example.test/b")}));
}

namespace {

// A notice's title and its button texts come from a feed: markup in them is shown as typed and
// never loads anything (a picture on a host the feed names, a local device).
TEST_F(NoticeView, TitleAndButtonTextsAreShownAsTyped) {
    path_log_server server;
    ASSERT_FALSE(server.port().empty());
    // The address of a picture in an ordinary rich text beside the view. Its request shows that
    // pictures in markup do get fetched in this set-up, so silence about the others means
    // something.
    const QString control = QString::fromStdString(server.url("/control.png"));
    qml_window_scene view(QStringLiteral(R"(
import QtQuick 2.15
import corvane.pelorin 1.0 as Pelorin
Item {
    width: 800
    height: 600
    Pelorin.UserNotificationView { objectName: "view"; width: 348 }
    Text { y: 400; textFormat: Text.RichText; text: '<img src="%1" width="4" height="4">' }
}
)")
                              .arg(control)
                              .toUtf8(),
                          brisel);
    ASSERT_TRUE(view.ready()) << view.errors.toStdString();
    // Each place gets a path of its own, so the server's list tells which text loaded its picture.
    const auto picture = [&](const char* path) {
        return QStringLiteral("<img src=\"%1\" width=\"4\" height=\"4\">")
            .arg(QString::fromStdString(server.url(path)));
    };
    const QString title = QStringLiteral("<b>News</b> ") + picture("/title.png");
    // The local device would not appear in the server's list; the check for plain text further
    // down covers it.
    const QString first = picture("/first.png") + QStringLiteral("<img src=\"file:///dev/zero\">");
    const QString second = QStringLiteral("<i>Later</i>") + picture("/second.png");
    QObject* notice = notify(title, "Text", first, second);
    view.item(QStringLiteral("view"))->setProperty("viewModel", QVariant::fromValue(notice));
    view.window.grabWindow();
    ASSERT_TRUE(settle([&] { return server.asked("/control.png"); })) << "the control text fetched";
    view.window.grabWindow();
    QCoreApplication::processEvents();
    // Compares the whole list, not single paths: one request for the title or for either button
    // makes it differ. The extra grab and event round before it give late requests time to arrive.
    EXPECT_EQ(server.paths(), std::vector<std::string>{"/control.png"});

    QQuickItem* shownTitle = view.item(QStringLiteral("notificationTitle"));
    ASSERT_TRUE(shownTitle);
    EXPECT_EQ(shownTitle->property("text").toString(), title);
    EXPECT_EQ(shownTitle->property("textFormat").toInt(), 0) << "Text.PlainText";
    for (const char* button : {"firstActionButton", "secondActionButton"}) {
        SCOPED_TRACE(button);
        QQuickItem* item = view.item(QString::fromLatin1(button));
        ASSERT_TRUE(item);
        QQuickItem* label = nullptr;
        // Searches all descendants and keeps the last text item it finds, which is enough for a
        // button with one label.
        for (QQuickItem* text : item->findChildren<QQuickItem*>())
            if (text->inherits("QQuickText")) label = text;
        ASSERT_TRUE(label);
        EXPECT_EQ(label->property("textFormat").toInt(), 0) << "Text.PlainText";
    }
}

}  // namespace

// The software scene graph draws no shader effects: there the row picture and the round picture
// show their pictures as they are, no effect is made for them or for a tinted image, and the
// tinted image shows its tint.
TEST_F(PelorinViews, PicturesShowWithoutEffectsUnderTheSoftwareSceneGraph) {
    temp_folder folder;
    QImage red(32, 32, QImage::Format_RGB32);
    red.fill(Qt::red);
    // A name that an address must escape.
    const QString picture = QString::fromStdString(folder / "red #1.png");
    ASSERT_TRUE(red.save(picture));
    // The space and the "#" become "%20" and "%23" in the address; a bare "#" would start a
    // fragment and cut the name short. There is a single arg() call, so those percent signs are
    // not scanned again; a second arg() after it could take "%20" for a place marker.
    const QByteArray scene = QStringLiteral(R"(
import QtQuick 2.15
import corvane.gui 1.1 as Gui
import corvane.pelorin 1.0 as Pelorin
Item {
    width: 300
    height: 100
    readonly property string api: GraphicsInfo.api
    Rectangle { anchors.fill: parent; color: "white" }
    Pelorin.MediaItemControl {
        objectName: "row"; width: 40; height: 40; imageSource: "%1"
        cancelAction: null; downloadAction: null; restartAction: null; pauseAction: null; playAction: null
    }
    Gui.RoundImage { objectName: "round"; x: 100; width: 40; height: 40; source: "%1" }
    Gui.ColoredImage { objectName: "tinted"; x: 200; width: 40; height: 40; source: "qrc:/image/dialog_info_icon.png"; color: "#800000ff" }
}
)")
                                 .arg(QUrl::fromLocalFile(picture).toString(QUrl::FullyEncoded))
                                 .toUtf8();
    qml_window_scene view(scene, brisel);
    ASSERT_TRUE(view.ready()) << view.errors.toStdString();
    // The expectations below hold only for this renderer, so the test stops at once under another
    // one.
    ASSERT_EQ(view.root->property("api").toInt(), 1) << "the QML tests run on the software scene graph";
    for (const char* name : {"row", "round", "tinted"}) {
        SCOPED_TRACE(name);
        QQuickItem* holder = view.item(QString::fromLatin1(name));
        ASSERT_TRUE(holder);
        QList<QQuickItem*> images;
        QQuickItem* effect = nullptr;
        // Collects images and effects from the children downwards; the holder itself is not
        // examined.
        std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
            for (QQuickItem* child : item->childItems()) {
                const QString type = QString::fromLatin1(child->metaObject()->className());
                if (child->inherits("QQuickImage")) images << child;
                // Types defined in QML get a generated suffix on their class name, hence the
                // comparison of the beginning only.
                if (type.startsWith(QLatin1String("OpacityMask")) || type.startsWith(QLatin1String("ColorOverlay")))
                    effect = child;
                walk(child);
            }
        };
        walk(holder);
        ASSERT_FALSE(images.isEmpty());
        EXPECT_TRUE(settle([&] {
            // Polls, as a picture may still be loading. Status 1 is Image.Ready, and one image
            // that is both ready and visible is enough.
            return std::any_of(images.begin(), images.end(), [](QQuickItem* image) {
                return image->property("status").toInt() == 1 && image->isVisible();
            });
        })) << "the picture itself is not shown";
        EXPECT_EQ(effect, nullptr) << "an effect was made that cannot be drawn";
    }
    // Blue at half opacity over white (the tint paints the program's own pictures only).
    QQuickItem* tinted = view.item(QStringLiteral("tinted"));
    // Takes the picture of the content item instead of the window, which cannot be grabbed under
    // this renderer.
    const QImage grabbed = grabItem(view.window.contentItem());
    const QColor shown = inkColour(grabbed, tinted->mapRectToScene(QRectF(0, 0, 40, 40)).toRect());
    // The tint "#800000ff" has its alpha first: 0x80 is 128 of 255, about half. Over white that
    // leaves red and green near 127 and blue at 255.
    EXPECT_TRUE(sameColour(shown, blended(Qt::blue, Qt::white, 128 / 255.0))) << shown.name().toStdString();
}
