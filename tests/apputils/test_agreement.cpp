// The end-user agreement: asked until accepted, per name and version; Accept, Cancel and Escape;
// which file beside the program is shown; no file means no question; centred on the focus window.
#include "Agreement.h"
#include "AgreementView.h"

#include "isolated_home.h"
#include "trivial_log_capture.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

#include <functional>

namespace {

tralume::test::isolated_home home;

// Only Accept makes checkAgreement return true once the dialog is up; the other two are refusals
// and are treated alike.
enum class Answer { Accept, Cancel, Escape };

// A file beside the test program, removed again when the test ends.
class agreement_file {
public:
    // The agreement is looked for in the program's own directory, so the file has to go there. The
    // local QFile closes at the end of the constructor, which puts the text on disk before a
    // dialog reads it.
    agreement_file(const QString& name, const QByteArray& text)
        : path_(QDir(QCoreApplication::applicationDirPath()).filePath(name)) {
        QFile file(path_);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }
    // A file left behind would change later tests: a remaining eula.txt would win over the bare
    // eula that another test writes.
    ~agreement_file() { QFile::remove(path_); }

private:
    QString path_;
};

// Answers the agreement dialog as soon as it is shown; records what it showed.
class answerer : public QObject {
public:
    // checkAgreement does not return until the dialog is answered, so this object must be created
    // before the call. Its timer fires inside the dialog's own event loop.
    explicit answerer(Answer answer, std::function<void(QWidget*)> look = {}) : answer_(answer), look_(std::move(look)) {
        connect(&timer_, &QTimer::timeout, this, [this] {
            auto* view = qobject_cast<Agreement::AgreementView*>(QApplication::activeModalWidget());
            // Nothing to answer yet, or another widget is modal: the timer keeps running and the
            // next tick tries again.
            if (!view || !view->isVisible()) return;
            // Stopped before anything else, so a tick during the answer cannot give a second one.
            timer_.stop();
            shown = true;
            text = view->findChild<QTextEdit*>(QStringLiteral("agreementText"))->toPlainText();
            // Runs before the answer, while the dialog is still open and can be examined.
            if (look_) look_(view);
            switch (answer_) {
            case Answer::Accept:
                view->findChild<QPushButton*>(QStringLiteral("acceptButton"))->click();
                break;
            case Answer::Cancel:
                view->findChild<QPushButton*>(QStringLiteral("cancelButton"))->click();
                break;
            case Answer::Escape:
                QTest::keyClick(view, Qt::Key_Escape);
                break;
            }
        });
        timer_.start(10);
    }
    bool shown = false;
    QString text;

private:
    Answer answer_;
    std::function<void(QWidget*)> look_;
    QTimer timer_;
};

class AgreementTest : public ::testing::Test {
protected:
    void SetUp() override {
        QCoreApplication::setOrganizationName(QStringLiteral("TralumeTest"));
        QCoreApplication::setApplicationName(QStringLiteral("AgreementTest"));
        // Acceptance is kept in the settings, so without this an earlier test could suppress the
        // question. The names above select the store and must be set first.
        QSettings().clear();
    }
    static int count(const tralume::test::trivial_log_capture& log, const std::string& message) {
        int n = 0;
        // The comparison adds 1 for each line that equals the message exactly and 0 for the
        // others.
        for (const auto& line : log.lines()) n += line.message == message;
        return n;
    }
};

TEST_F(AgreementTest, AcceptStoresAndIsNotAskedAgain) {
    // Lives for the whole test, so the second call returns true because of the stored acceptance
    // and not because the file is missing.
    agreement_file file(QStringLiteral("eula.txt"), "Plain terms");
    {
        tralume::test::trivial_log_capture log;
        answerer answer(Answer::Accept);
        EXPECT_TRUE(AppUtils::checkAgreement(QStringLiteral("eula"), 1));
        EXPECT_TRUE(answer.shown);
        EXPECT_EQ(answer.text, QStringLiteral("Plain terms"));
        // The key is made of name and version: "eula" and 1 give eula_v1, so accepting one version
        // says nothing about the next.
        EXPECT_TRUE(QSettings().value(QStringLiteral("Agreement/eula_v1")).toBool());
        EXPECT_EQ(count(log, "Agreement accepted"), 1);
    }
    {
        tralume::test::trivial_log_capture log;
        EXPECT_TRUE(AppUtils::checkAgreement(QStringLiteral("eula"), 1)) << "no dialog: it would wait forever";
        // A missing file would also return true, but it logs "Agreement not found". The empty log
        // rules that out.
        EXPECT_TRUE(log.lines().empty());
    }
    // A new version asks again.
    answerer answer(Answer::Accept);
    EXPECT_TRUE(AppUtils::checkAgreement(QStringLiteral("eula"), 2));
    EXPECT_TRUE(answer.shown);
    EXPECT_TRUE(QSettings().value(QStringLiteral("Agreement/eula_v2")).toBool());
}

TEST_F(AgreementTest, CancelAndEscapeRefuseAndStoreNothing) {
    agreement_file file(QStringLiteral("eula"), "Terms");
    // The second round also shows that the first refusal left nothing behind, since the dialog has
    // to appear again.
    for (Answer refusal : {Answer::Cancel, Answer::Escape}) {
        tralume::test::trivial_log_capture log;
        answerer answer(refusal);
        EXPECT_FALSE(AppUtils::checkAgreement(QStringLiteral("eula"), 1));
        EXPECT_TRUE(answer.shown);
        EXPECT_EQ(count(log, "Agreement rejected"), 1);
        EXPECT_FALSE(QSettings().contains(QStringLiteral("Agreement/eula_v1")));
    }
}

TEST_F(AgreementTest, TextFileWinsOverTheBareName) {
    agreement_file bare(QStringLiteral("terms"), "Bare terms");
    {
        // Cancelled on purpose: an acceptance would be stored, and the second call with the same
        // name and version would not ask.
        answerer answer(Answer::Cancel);
        EXPECT_FALSE(AppUtils::checkAgreement(QStringLiteral("terms"), 1));
        EXPECT_EQ(answer.text, QStringLiteral("Bare terms")) << "the bare name alone is shown";
    }
    // Both files exist from here on, so the text shown tells which one was picked. The two escaped
    // bytes are the UTF-8 form of U+00E4; read as Latin-1 they would give two characters.
    agreement_file text(QStringLiteral("terms.txt"), "<html><body><b>Text terms</b> \xc3\xa4</body></html>");
    answerer answer(Answer::Cancel);
    EXPECT_FALSE(AppUtils::checkAgreement(QStringLiteral("terms"), 1));
    EXPECT_EQ(answer.text, QStringLiteral("Text terms \u00e4")) << "markup shown formatted, read as UTF-8";
}

TEST_F(AgreementTest, NoFileGoesOnUnasked) {
    tralume::test::trivial_log_capture log;
    EXPECT_TRUE(AppUtils::checkAgreement(QStringLiteral("absent"), 1));
    EXPECT_EQ(count(log, "Agreement not found"), 1);
    // Going on without a question must not count as acceptance, or an agreement file added later
    // would never be shown for this version.
    EXPECT_FALSE(QSettings().contains(QStringLiteral("Agreement/absent_v1"))) << "asked again at the next start";
}

TEST_F(AgreementTest, DialogIsCentredOnTheFocusWindow) {
    agreement_file file(QStringLiteral("eula.txt"), "Terms");
    QWindow main;
    main.setGeometry(QRect(150, 120, 900, 700));
    main.show();
    main.requestActivate();
    // The window system grants focus some time after the request. The dialog is placed by the
    // focus window, so opening it earlier would leave it nothing to be centred on.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QGuiApplication::focusWindow() == &main; }, 60000));

    QRect seen;
    QString title;
    // The geometry is read while the dialog is open. The lambda holds references to seen and
    // title, which are declared before the answerer and so outlive it.
    answerer answer(Answer::Accept, [&](QWidget* view) {
        seen = view->geometry();
        title = view->windowTitle();
    });
    EXPECT_TRUE(AppUtils::checkAgreement(QStringLiteral("eula"), 1));
    // Without a dialog seen would still be a null rectangle, and the distance below would mean
    // nothing.
    ASSERT_TRUE(answer.shown);
    EXPECT_EQ(title, QStringLiteral("Agreement"));
    // Centres are whole pixels, so halves are lost: x from 150 to 1049 gives 599 and not 599.5. A
    // total of 2 allows for such rounding in both directions.
    EXPECT_LE((seen.center() - main.geometry().center()).manhattanLength(), 2)
        << "dialog at " << seen.x() << "," << seen.y() << " " << seen.width() << "x" << seen.height();
}

}  // namespace
