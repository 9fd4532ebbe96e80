// Images loaded sharp for the screen: the "@2x" file and its ratio on a screen of device pixel
// ratio 2, the plain file on a screen of ratio 1. Each ratio needs a process of its own.
#include "helper_qprocess.h"
#include "media_fixtures.h"

#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

namespace {

QString load(const QString& path, const char* scale) {
    tralume::test::helper_qprocess helper;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("QT_SCALE_FACTOR", scale);
    helper.setProcessEnvironment(env);
    helper.start(GUI_HELPER, {"pixmap", path});
    if (!helper.waitForFinished(tralume::test::helper_wait_ms)) helper.kill();
    return QString::fromUtf8(helper.readAllStandardOutput()).trimmed();
}

}  // namespace

TEST(HighDpiPixmap, TakesTheVariantForTheScreen) {
    const QString dir = QString::fromStdString(tralume::test::temp_dir("high_dpi"));
    QImage plain(10, 8, QImage::Format_RGB32);
    plain.fill(Qt::red);
    QImage doubled(20, 16, QImage::Format_RGB32);
    doubled.fill(Qt::blue);
    ASSERT_TRUE(plain.save(dir + "/x.png"));
    ASSERT_TRUE(doubled.save(dir + "/x@2x.png"));

    EXPECT_EQ(load(dir + "/x.png", "2"), "20x16 dpr 2 #0000ff");
    EXPECT_EQ(load(dir + "/x.png", "1"), "10x8 dpr 1 #ff0000");
    EXPECT_EQ(load(dir + "/missing.png", "2"), "null");
}
