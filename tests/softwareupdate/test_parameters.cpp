// The hand-over switches: what each command line sets, and the names the next run is given.
#include "Parameters.h"

#include <gtest/gtest.h>

using SoftwareUpdate::Parameters;

namespace {

// Parses whole argument lists into Parameters and compares the getters with the row's expected
// values. Rows cover normal hand-overs as well as the parser's edge cases, such as repeats,
// missing values and the positional separator. A second test pins the option names as literals,
// because one run writes them and another reads them.
struct parameters_case {
    const char* what;
    QStringList arguments;
    bool install;
    QString path;
    bool noLaunch;
    bool updated;
};

TEST(Parameters, ReadsTheSwitches) {
    // Leads each list as the program path, as in QCoreApplication::arguments(), so switches start
    // at the second element.
    const QString app = QStringLiteral("/opt/tralume/tralume");
    const parameters_case cases[] = {
        {"none", {app, "--locale=de", "file.mp4"}, false, {}, false, false},
        {"first run's hand-over", {app, "--suinstall=/opt/tralume", "--sunolaunch=true"}, true, "/opt/tralume", true, false},
        {"a folder with a space and quotes", {app, "--suinstall=/opt/a \"b\" c"}, true, "/opt/a \"b\" c", false, false},
        {"given twice: the last", {app, "--suinstall=/one", "--suinstall=/two"}, true, "/two", false, false},
        {"no equals sign takes the next element",
         {app, "--suinstall", "--sunolaunch=true"}, true, "--sunolaunch=true", false, false},
        {"without a value at the end", {app, "--suinstall"}, true, {}, false, false},
        {"presence counts, whatever the value", {app, "--sunolaunch=false", "--suupdated=0"}, false, {}, true, true},
        {"one dash sets nothing", {app, "-suinstall=/opt"}, false, {}, false, false},
        {"names compare case-sensitively", {app, "--SUINSTALL=/opt"}, false, {}, false, false},
        {"another option's separate value does not hide it",
         {app, "--messages", "x", "--suupdated=true"}, false, {}, false, true},
        {"after -- everything is positional", {app, "--", "--suinstall=/opt"}, false, {}, false, false},
    };
    for (const parameters_case& c : cases) {
        SCOPED_TRACE(c.what);
        const Parameters p(c.arguments);
        // Checked apart from the path, since a trailing "--suinstall" gives true with an empty
        // path.
        EXPECT_EQ(p.isInstall(), c.install);
        EXPECT_EQ(p.installPath().toStdString(), c.path.toStdString());
        // Tests presence, not value: "--sunolaunch=false" gives true, yet "--suinstall" followed
        // by "--sunolaunch=true" gives false, because that element is consumed as the path.
        EXPECT_EQ(p.isNoLaunch(), c.noLaunch);
        EXPECT_EQ(p.isUpdated(), c.updated);
    }
}

TEST(Parameters, PublishesTheNames) {
    EXPECT_EQ(Parameters::installOptionName(), QStringLiteral("suinstall"));
    EXPECT_EQ(Parameters::noLaunchOptionName(), QStringLiteral("sunolaunch"));
    EXPECT_EQ(Parameters::updatedOptionName(), QStringLiteral("suupdated"));
    // The qualified name shows the class has its own meta-object; an inherited one would report
    // the base class. It also constructs from an empty list, without even a program path.
    EXPECT_STREQ(Parameters(QStringList{}).metaObject()->className(), "SoftwareUpdate::Parameters");
}

}  // namespace
